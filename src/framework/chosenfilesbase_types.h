// The records and enumerations of a chosen-texts set (chosenfilesbase_private.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vx_filecontents.h"
#include "platform/vx_streamforms.h"

namespace vx {

// Whether a chosen text was found when last looked for.
enum TFileWantedType : std::uint8_t { fw_unknown = 0, fw_found = 1, fw_not_found = 2 };

// The sort kinds of a chosen-texts set, one per sort level.
enum TChosenFileSort_type : std::uint8_t {
  chosen_caminho,          // folder (by folder index)
  chosen_nome_arquivo,     // file name, without regard to case
  chosen_tamanho,          // size
  chosen_palavras,         // words
  chosen_tipo_de_arquivo,  // contents kind
  chosen_randomico,        // random order
  chosen_data_textual,     // textual date
  chosen_whether_unwanted  // wanted state
};
using TChosenFileStage = std::array<TChosenFileSort_type, 3>;

inline constexpr std::int32_t kChosenFileRecVersion = 2;
inline constexpr std::size_t kChosenFileStoredBytes = 64;

#pragma pack(push, 1)
// The 64 stored bytes of one chosen text.
struct TChosenFileStoredBytes {
  std::int32_t folder_index;  // 0 into the folder list; -1 or below: none yet
  std::int32_t zip_entry;     // 4 above 0: the text is entry number zip_entry of a zip archive
  double datetime;            // 8 the file's date-time as found on disk
  std::int64_t size;          // 16 bytes
  std::int32_t words;         // 24 -1 when not counted
  std::uint8_t encrypted;     // 28 1 for a ".VXencrypted" file
  std::uint8_t unused29[3];   // 29
  std::uint8_t wanted;        // 32 TFileWantedType
  TFileContentsSet kind;      // 33 contents kind
  std::uint8_t unused34[2];   // 34
  std::int32_t version;       // 36 record version
  double textual_date;        // 40 Julian date
  std::uint8_t unused48[12];  // 48
  std::uint32_t jumps_slot;   // 60 (the jump list's place in memory; stored as 0)
};
// The overall figures of a set (40 bytes).
struct TFileInfoExtraStatsRec {
  std::int64_t total_size;    // 0 bytes of the files added
  std::int32_t value8;        // 8 kept for the suite's tools
  std::int32_t version;       // 12 the section's version
  std::uint8_t unused16[24];  // 16
};
#pragma pack(pop)
static_assert(sizeof(TChosenFileStoredBytes) == kChosenFileStoredBytes);
static_assert(offsetof(TChosenFileStoredBytes, datetime) == 8);
static_assert(offsetof(TChosenFileStoredBytes, size) == 16);
static_assert(offsetof(TChosenFileStoredBytes, wanted) == 32);
static_assert(offsetof(TChosenFileStoredBytes, version) == 36);
static_assert(offsetof(TChosenFileStoredBytes, textual_date) == 40);
static_assert(sizeof(TFileInfoExtraStatsRec) == 40);

// One chosen text: the stored bytes, its jump list (byte positions the suite's tools jump to;
// shared by the copies of a record, owned by the text's holder) and its bare file name.
struct TChosenFile_BaseRec : TChosenFileStoredBytes {
  std::shared_ptr<T1LongintList> jumps;
  std::string name;  // UTF-8, without folder
  TChosenFile_BaseRec() : TChosenFileStoredBytes{} {}
  TChosenFileStoredBytes& Stored() { return *this; }
  const TChosenFileStoredBytes& Stored() const { return *this; }
};

// A chosen text with the name of its folder.
struct TChosenFileDetailsFullRec : TChosenFile_BaseRec {
  std::string folder;  // without a trailing delimiter ("" when the text has none)
};

// The answer of GetFolderInfo.
struct TChosenDirRec {
  bool brand_new = false;
  std::int32_t index = -1;
};

}  // namespace vx
