// Chosen-texts set: its file (header, overall figures, texts, folders, notes).
#include <algorithm>
#include <exception>

#include "framework/chosenfilesbase_private.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

constexpr TToolNumber kChosenSignatureEntry = 16;
constexpr std::int32_t kExtraStatsVersion = 2;
// The least bytes a file entry takes: the record, an empty name and an empty jump list.
constexpr std::int64_t kLeastEntryBytes = std::int64_t(kChosenFileStoredBytes) + 4 + 4;

std::string chosen_list_signature(std::uint32_t signature) {
  return Format("VENDRAXIL_CHOSEN_TEXTS_(%d)", {signature});
}

// Throws before a count of `unit`-byte items is allocated that the stream cannot hold.
void check_room(TStream& s, std::int64_t count, std::int64_t unit, const char* what) {
  const std::int64_t left = s.Size() - s.Position();
  // Dividing the bytes left avoids the overflow that count * unit could cause: with 100 bytes left
  // and a unit of 2, a count of 50 passes and 51 throws.
  if (count < 0 || (unit > 0 && count > left / unit))
    throw EStreamError(std::string("Damaged chosen-texts ") + what + " in \"" + s.Name() + "\"");
}

}  // namespace

// ---- one file entry ------------------------------------------------------------------------------

void TChosenFileHolder::SaveToStream(TStream& s) const {
  // Works on a copy, so the record in memory keeps its plain folder index.
  TChosenFileStoredBytes b = data.Stored();
  const std::int64_t i = b.folder_index;
  // Index 0 is stored as -1 and 3 as -4, so a negative number marks the newer form and 0 is not
  // ambiguous. The sum is done in 64 bits because negating the lowest 32-bit value would overflow.
  b.folder_index = std::int32_t(-(i < 0 ? -i : i) - 1);
  b.version = std::max(b.version, kChosenFileRecVersion);
  // The jump list is written after the name, so its slot in the fixed record carries nothing and
  // is zeroed on both saving and reading.
  b.jumps_slot = 0;
  s.WriteBuffer(&b, sizeof b);
  WriteAString(s, data.name);
  data.jumps->SaveToStream(s);
}

void TChosenFileHolder::ReadFromStream(TStream& s, std::int32_t) {
  TChosenFileStoredBytes b;
  s.ReadBuffer(&b, sizeof b);
  // The stored form of a folder index i is -i - 1; older forms kept it as it stood.
  if (b.folder_index < 0) b.folder_index = -(b.folder_index + 1);
  b.jumps_slot = 0;
  data.Stored() = b;
  // A new list is made before loading, so one shared with another record is not overwritten.
  data.jumps = std::make_shared<T1LongintList>();
  data.name = ReadAString(s);
  data.jumps->LoadFromStream(s);
}

// ---- folder and notes sections -------------------------------------------------------------------

void TChosenLinesList::SaveSection(TStream& s) const {
  const std::u16string text = Utf8ToUtf16(Text());
  // The count is in UTF-16 units, not bytes, and is taken after the conversion from UTF-8.
  s.WriteI32(std::int32_t(text.size()));
  s.WriteBuffer(text.data(), 2 * text.size());
}

void TChosenLinesList::ReadSection(TStream& s, bool ansi) {
  const std::int32_t n = s.ReadI32();
  // Runs before anything is allocated. In the ansi form the count is in bytes, hence a unit of 1
  // instead of 2.
  check_room(s, n, ansi ? 1 : 2, "text section");
  if (n <= 0) {
    Clear();
    return;
  }
  std::u16string text;
  if (ansi) {
    std::string bytes(std::size_t(n), '\0');
    s.ReadBuffer(bytes.data(), bytes.size());
    text = AnsiToUtf16(bytes, 1252);
  } else {
    text.resize(std::size_t(n));
    s.ReadBuffer(text.data(), 2 * text.size());
  }
  SetText(Utf16ToUtf8(text));
}

// ---- the set's file --------------------------------------------------------------------------------

bool TSharedChosenFilesClass::SaveToStream(TStream& s) {
  try {
    const std::uint32_t signature = CurrentSignature(kChosenSignatureEntry);
    fCheck.Clear();
    fCheck.SetSignature(signature);
    fCheck.SetField8(version);
    fCheck.SetListSignature(chosen_list_signature(signature));
    s.WriteBuffer(fCheck.bytes.data(), kSignatureBlockSize);
    fExtraStats.data.version = std::max(fExtraStats.data.version, kExtraStatsVersion);
    s.WriteBuffer(&fExtraStats.data, sizeof fExtraStats.data);
    s.WriteI32(FilesCount());
    for (auto& h : fFiles.items) {
      h->data.version = std::max(h->data.version, kChosenFileRecVersion);
      h->SaveToStream(s);
    }
    fFolders.SaveSection(s);
    fNotes.SaveSection(s);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void TSharedChosenFilesClass::read_files_section(TStream& s) {
  const std::int32_t n = s.ReadI32();
  // Each entry takes at least kLeastEntryBytes, so a count that could not fit in the rest of the
  // stream is refused before any entry is made.
  check_room(s, n, kLeastEntryBytes, "text list");
  for (std::int32_t k = 0; k < n; ++k) {
    fFiles.items.push_back(std::make_unique<TChosenFileHolder>(TChosenFile_BaseRec{}));
    fFiles.items.back()->ReadFromStream(s, version);  // a failed entry stays in the list
  }
}

// Turns the folder indexes of the texts just read, which refer to the list in the file, into
// indexes of this set. If the set has no folders yet, the list is taken over whole and the indexes
// already fit.
void TSharedChosenFilesClass::merge_read_folders(const TChosenFoldersList& read, int first_new) {
  if (FoldersCount() == 0) {
    fFolders.Assign(read);
    return;
  }
  std::vector<std::int32_t> place(std::size_t(read.Count()));
  for (int f = 0; f < read.Count(); ++f) place[std::size_t(f)] = GetFolderInfo(read[f]).index;
  // Starts at first_new because earlier texts already use this set's indexes. With place = {2, 0},
  // a text that had folder 1 in the file gets folder 0; an index outside the list read is left
  // alone.
  for (int i = first_new; i < FilesCount(); ++i) {
    std::int32_t& fi = fFiles[i].data.folder_index;
    if (fi >= 0 && fi < read.Count()) fi = place[std::size_t(fi)];
  }
}

// Adds the file's texts and folders to those held, while the notes are replaced. A header that
// does not match is refused before anything in the set changes, but a failure further on leaves
// the parts already read in the set.
bool TSharedChosenFilesClass::ReadFromStream(TStream& s) {
  try {
    TCheckSignature header;
    if (s.Read(header.bytes.data(), kSignatureBlockSize) != kSignatureBlockSize) return false;
    const std::uint32_t signature = CurrentSignature(kChosenSignatureEntry);
    if (header.Signature() != signature || header.ListSignature() != chosen_list_signature(signature)) return false;
    fCheck = header;
    version = header.Field8();
    TFileInfoExtraStatsRec extra;
    s.ReadBuffer(&extra, sizeof extra);
    extra.total_size += fExtraStats.data.total_size;  // the texts read are added to those held
    fExtraStats.data = extra;
    // Must be taken before the texts are read, since it marks where they begin for
    // merge_read_folders.
    const int first_new = FilesCount();
    read_files_section(s);
    TChosenFoldersList folders;
    // Extra-statistics version 0 marks a file whose folder section has one byte per character.
    folders.ReadSection(s, extra.version == 0);
    merge_read_folders(folders, first_new);
    fNotes.ReadSection(s, false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vx
