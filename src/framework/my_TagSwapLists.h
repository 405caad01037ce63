// The suite's shared markup lists (tags to keep, tags to exclude, character entities) with
// their swap files, the parsers of the user's own tag files, and the base of the lists that
// one program hands to another through a file (request lists).
//
// Swap file (all three kinds), little-endian:
//   i32 count: negative = minus the number of items and an i32 version (at least 1) follows;
//              not negative = the number of items of a file without version;
//   then the items. Keep/exclude item: the first 84 bytes of TStoredTagRec (only the first 12
//   in a file without version or of version 0 or less), then tag and description as strings.
//   Entity item: short_form (u16), short_C1 (u16), then long_form as a string.
// Strings are in the suite's string form (platform/vx_streamforms.h).
//
// All these files live in the suite's private temporary folder (my_temp_path()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vx_defs.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_messages.h"

namespace vx {

class TStream;

// The suite's temporary folder with a trailing delimiter: this user's private folder (mode
// 0700). Empty when no safe folder can be had.
std::string my_temp_path();

// ---- tag records ---------------------------------------------------------------------------

enum TTag_OnOffUnique : std::uint8_t { unique_tag, on_tag, off_tag, on_middle_and_off_again_tag };

#pragma pack(push, 1)
struct TAddedTagData {
  std::uint8_t isTagForTagStringOnlyDisplay;  // 12
  std::uint8_t bools[7];                      // 13
  std::uint8_t extras[64];                    // 20
};
struct TStoredTagBytes {
  std::uint8_t tag_type;            // 0 TTag_OnOffUnique
  std::int16_t partner;             // 1 index of the closing or opening tag; -1 none
  std::uint8_t isMediaTag;          // 3
  std::uint32_t foreground_colour;  // 4 red in the low byte, then green, then blue
  std::uint32_t background_colour;  // 8
  TAddedTagData added;              // 12
};
#pragma pack(pop)
static_assert(sizeof(TAddedTagData) == 72);
static_assert(sizeof(TStoredTagBytes) == 84);
inline constexpr std::size_t kStoredTagBytes = 84;
inline constexpr std::size_t kOldStoredTagBytes = 12;

struct TStoredTagRec : TStoredTagBytes {
  std::u16string tag;
  std::u16string description;  // "section" marks a section tag
  TStoredTagRec() : TStoredTagBytes{} {}
};

struct TTranslateTagRec {
  char16_t short_form = 0;
  std::uint16_t short_C1 = 0;  // character-type flags of short_form (C1_UPPER 1, C1_LOWER 2, ...)
  std::u16string long_form;
};

// The character-type flags of one character: upper 0x1, lower 0x2, digit 0x4, space 0x8,
// punctuation 0x10, control 0x20, blank 0x40, hex digit 0x80, alphabetic 0x100, defined 0x200.
std::uint16_t CharTypeC1(char16_t ch);
// A colour from its name (case-insensitive), with the suite's own names; -1 when unknown.
std::int64_t ColourFromName(const std::u16string& name);

// Colours of the suite's current style for tags.
inline constexpr std::uint32_t kStyleTagTextColour = 0x800000;  // navy
inline constexpr std::uint32_t kStyleTagBackgroundColour = 0xFFFFFF;
inline constexpr std::uint32_t kStyleBaseBackgroundColour = 0xFFFFFF;

// ---- swap lists -----------------------------------------------------------------------------

class TBaseSwapList {
 public:
  TBaseSwapList(TLCID anLCID, std::uint16_t aCodepage, std::string aCurrentTagType);
  virtual ~TBaseSwapList() = default;
  TBaseSwapList(const TBaseSwapList&) = delete;
  TBaseSwapList& operator=(const TBaseSwapList&) = delete;

  virtual int Count() const = 0;
  virtual void Clear() = 0;
  virtual void ParseUserFileItem(const std::u16string& item) = 0;
  virtual bool ReadSwapItem(TStream& s, int index) = 0;
  virtual bool SaveSwapItem(TStream& s, int index) = 0;
  virtual std::string TempFilename() const = 0;
  // Appends the items of a user tag file. False only when the file does not exist.
  virtual bool ReadFromUserSpecifiedFile(const std::string& filename);

  // Reads the list from its swap file. False, and the list unchanged, when the file does not
  // exist or is damaged.
  bool LoadFromTempFile() { return LoadFromSwapFile(TempFilename()); }
  // Writes the list to its swap file (through a temporary name). Throws EStreamError when the
  // file cannot be written.
  bool SavedToTempfile() { return SaveToSwapFile(TempFilename()); }
  bool LoadFromSwapFile(const std::string& filename);
  bool SaveToSwapFile(const std::string& filename);

  // Reports a wrongly formed item of a user tag file.
  void TryToFuss(const std::u16string& s);

  std::int32_t fVersion = 0;
  std::int32_t quotes = 0;
  std::int32_t bad_lines = 0;
  TLCID fLCID;
  std::uint16_t fWrong_Format_strs = 0;
  std::uint16_t fCodepage;
  std::string CurrentTagType;

 protected:
  virtual void AppendBlank() = 0;
  // Keeps the items aside while a file is read, and puts them back when the read fails.
  virtual void BeginLoad() = 0;
  virtual void EndLoad(bool ok) = 0;
  void SplitIntoItems(const std::u16string& text, bool wide);
};

// The keep and exclude lists: items are stored tag records.
class TTagStringList : public TBaseSwapList {
 public:
  using TBaseSwapList::TBaseSwapList;
  int Count() const override { return int(items.size()); }
  void Clear() override { items.clear(); }
  bool ReadSwapItem(TStream& s, int index) override;
  bool SaveSwapItem(TStream& s, int index) override;

  // A copy of item index, or a zero record when index is not below the count.
  TStoredTagRec GetTagRec(int index) const;
  void PutTagRec(int index, const TStoredTagRec& rec);

  std::vector<TStoredTagRec> items;
  TStoredTagRec fTagHolder;  // scratch record while parsing

 protected:
  void AppendBlank() override { items.emplace_back(); }
  void BeginLoad() override { backup_.swap(items), items.clear(); }
  void EndLoad(bool ok) override;

 private:
  std::vector<TStoredTagRec> backup_;
};

class TTagsToKeepList : public TTagStringList {
 public:
  TTagsToKeepList(TLCID anLCID, std::uint16_t aCodepage);
  void ParseUserFileItem(const std::u16string& item) override;
  std::string TempFilename() const override;
  bool ReadFromUserSpecifiedFile(const std::string& filename) override;
  int IndexOf(const TStoredTagRec& ATag) const;
  void CheckTagPartners();
};

class TTagsToDeleteList : public TTagStringList {
 public:
  TTagsToDeleteList(TLCID anLCID, std::uint16_t aCodepage);
  void ParseUserFileItem(const std::u16string& item) override;
  std::string TempFilename() const override;
};

class TTagsToTranslateList : public TBaseSwapList {
 public:
  TTagsToTranslateList(TLCID anLCID, std::uint16_t aCodepage);
  int Count() const override { return int(items.size()); }
  void Clear() override { items.clear(); }
  void ParseUserFileItem(const std::u16string& item) override;
  bool ReadSwapItem(TStream& s, int index) override;
  bool SaveSwapItem(TStream& s, int index) override;
  std::string TempFilename() const override;
  int IndexOf(const TTranslateTagRec& ATag) const;
  TTranslateTagRec GetTranslateRec(int index) const;

  std::vector<TTranslateTagRec> items;
  TTranslateTagRec fbasedata;

 protected:
  void AppendBlank() override { items.emplace_back(); }
  void BeginLoad() override { backup_.swap(items), items.clear(); }
  void EndLoad(bool ok) override;

 private:
  std::vector<TTranslateTagRec> backup_;
};

// ---- inter-tool lists -----------------------------------------------------------------------

class TBaseInterToolList;

class TInterToolListObj {
 public:
  explicit TInterToolListObj(TBaseInterToolList* APertenceA) : PertenceA(APertenceA) {}
  virtual ~TInterToolListObj() = default;
  TBaseInterToolList* PertenceA;
};

// A list one program hands to another through a file in the temporary folder.
class TBaseInterToolList {
 public:
  TBaseInterToolList(TToolNumber AcreateTool, TToolNumber AuseTool) : fCreateTool(AcreateTool), fUseTool(AuseTool) {}
  virtual ~TBaseInterToolList() = default;
  TBaseInterToolList(const TBaseInterToolList&) = delete;
  TBaseInterToolList& operator=(const TBaseInterToolList&) = delete;

  virtual void Clear() { fItems.clear(); }
  virtual bool ReadPreliminaries(TStream& s) = 0;
  virtual bool ReadAnItem(TStream& s, int index) = 0;
  virtual bool SavedPreliminaries(TStream& s) = 0;
  virtual bool SavedAnItem(TStream& s, int index) = 0;
  virtual std::string TempFilename() = 0;

  // Writes the whole list to TempFilename. The bytes go to a temporary file that replaces the
  // old one only when complete, so a failed save leaves no partial file: False when a part of
  // the list fails (nothing is written), EStreamError when the file cannot be written (no safe
  // temporary folder, a symbolic link in the file's place, a full disk).
  bool SavedToTempfile();
  // Reads (appending) from TempFilename; False when it does not exist or a part fails.
  bool ReadFromTempfile();
  // The same two on a named file.
  bool SaveToFile(const std::string& filename);
  bool ReadFromFile(const std::string& filename);

  int Count() const { return int(fItems.size()); }
  TInterToolListObj* Items(int i) const { return fItems.at(std::size_t(i)).get(); }
  int Add(std::unique_ptr<TInterToolListObj> item) {
    fItems.push_back(std::move(item));
    return Count() - 1;
  }

  TToolNumber fCreateTool;
  TToolNumber fUseTool;
  // Makes a blank item for the reader.
  std::function<std::unique_ptr<TInterToolListObj>(TBaseInterToolList*)> fEntriesClass;

 protected:
  std::vector<std::unique_ptr<TInterToolListObj>> fItems;
};

}  // namespace vx
