// The holder's result file: the signature block, the extra block and the parent file name,
// then what the tool's holder adds (work_derived.h).
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/progress_link.h"
#include "framework/work_derived.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

// ---- the extra block -------------------------------------------------------------------------

bool TVendraxilHolderExtraStuffHolder::ReadFromStream(TStream& s) {
  // Everything is read into a local first, so a short or broken stream leaves data as it was.
  TVendraxilHolderExtraStuff got;
  try {
    // The cast limits the read to the fixed part, whose memory layout is the file layout: it has
    // to stay 464 bytes, and parent_filename has to stay outside it.
    if (s.Read(static_cast<TVendraxilHolderExtraStuffBytes*>(&got), 464) != 464) return false;
    if (got.VendraxilHolderVersion >= kExtraStuffVersionWithParentName) {
      got.parent_filename = ReadAString(s);
    } else {
      // Older files carry 20 bytes in that place.
      std::uint8_t older[20];
      // These bytes are read only to move the stream past them; parent_filename keeps its initial
      // value.
      if (s.Read(older, sizeof older) != sizeof older) return false;
    }
  } catch (const EStreamError&) {
    return false;
  }
  data = std::move(got);
  return true;
}

bool TVendraxilHolderExtraStuffHolder::SaveToStream(TStream& s) {
  try {
    if (s.Write(static_cast<const TVendraxilHolderExtraStuffBytes*>(&data), 464) != 464) return false;
    // The name is written whatever the version field says, while the reader goes by that field.
    // The holder's SaveToStream therefore sets the version before it calls this.
    WriteAString(s, data.parent_filename);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

std::int64_t DimensionScaledForDPI(std::int64_t v, std::int64_t saved_dpi, std::int64_t screen_dpi) {
  // Without a usable resolution on both sides the value passes unscaled, which also keeps zero out
  // of the division.
  if (saved_dpi <= 0 || screen_dpi <= 0) return v;
  // Adding half the divisor rounds to nearest for positive sizes: 101 saved at 96 dpi and shown at
  // 144 gives (14544 + 48) / 96 = 152, where the exact value is 151.5.
  return (v * screen_dpi + saved_dpi / 2) / saved_dpi;
}

// ---- writing -----------------------------------------------------------------------------------

bool TVendraxilholder::StartSaveToFile(TStream& s, const std::string&, int cheight, int cwidth, int pixels) {
  fCheck.Clear();
  fCheck.SetSignature(CurrentSignature(current_tool_var));
  // The resolution is stored negated, so 96 becomes 4294967200 as an unsigned field.
  // TryToGetClientHeightOrWidth takes the negative sign as the mark that a resolution is present.
  fCheck.SetField4(std::uint32_t(-std::int64_t(pixels)));
  fCheck.SetListSignature(list_signature32(MainFile.list_type));
  fCheck.SetField8(cheight);
  fCheck.SetField12(cwidth);
  // SaveToStream comes back to this position to write the block again, so both calls must get the
  // same stream.
  fFrameStart = s.Position();
  const bool ok = s.Write(fCheck.bytes.data(), kSignatureBlockSize) == kSignatureBlockSize;
  ftextsettings.written_by_holder = 1;
  SourceTextFilename = ResStr("_VXNone");
  SetVendraxilHolderVersionNumber(kExtraStuffVersionWritten);
  return ok;
}

bool TVendraxilholder::SaveToStream(TStream& s) {
  if (fFrameStart < 0) return false;  // no signature block written by StartSaveToFile
  const std::int64_t p = s.Position();
  SetVendraxilHolderVersionNumber(kExtraStuffVersionWritten);
  // This byte tells ReadWholeFromStream that an extra block exists. It is set after the first
  // write of the block, hence the second write below.
  fCheck.bytes[56] = kExtraBlockFollows;
  s.SetPosition(fFrameStart);
  const bool header = s.Write(fCheck.bytes.data(), kSignatureBlockSize) == kSignatureBlockSize;
  // Back to where the stream stood on entry; otherwise the extra block would land directly behind
  // the signature block, over anything written there since.
  s.SetPosition(p);
  const bool extra = VendraxilExtraStuff->SaveToStream(s);
  return header && extra;
}

bool TVendraxilholder::SaveToFile(const std::string& fname, int cheight, int cwidth, int pixels) {
  if (!Global_batch_mode) FwProgressShortMessage(ResStr("_VXSaving"));
  std::string name = fname;
  // Only a name without any extension gets the default one: "list.v2" already counts as having one
  // and stays as it is.
  if (!std::filesystem::path(name).has_extension()) name += DefaultExtFromListType(MainFile.list_type);
  // The whole file is built in memory, so a failure while building it leaves the file on disk
  // untouched.
  TMemoryStream m;
  bool ok = StartSaveToFile(m, name, cheight, cwidth, pixels) && SaveToStream(m);
  // The position belonged to the memory stream. Resetting it makes a later SaveToStream without a
  // new StartSaveToFile return false.
  fFrameStart = -1;
  if (ok) {
    try {
      m.SaveToFile(name);
    } catch (const EStreamError&) {
      ok = false;  // the caller reports it
    }
  }
  if (!Global_batch_mode) FwProgressShortMessage("");
  return ok;
}

// ---- reading -------------------------------------------------------------------------------------

bool TVendraxilholder::StartReadFromStream(TStream& s) {
  return s.Read(fCheck.bytes.data(), kSignatureBlockSize) == kSignatureBlockSize &&
         fCheck.Signature() == CurrentSignature(current_tool_var);
}

// Expects fCheck to be filled already and the stream to stand just behind the signature block.
bool TVendraxilholder::ReadWholeFromStream(TStream& s) {
  HasAllDataFields = true;
  dud_source_Files.clear();
  MainFile.list_type = DiskFileType(fCheck);
  // The extra data is not reset in this case and keeps what it held before the call.
  if (fCheck.bytes[56] != kExtraBlockFollows) return true;  // a file without extra block
  const bool ok = VendraxilExtraStuff->ReadFromStream(s);
  if (ok && fOnMainListEntriesKnown && VendraxilExtraStuff->MainListCount() >= 1)
    fOnMainListEntriesKnown(VendraxilExtraStuff->MainListCount());
  return ok;
}

std::pair<bool, bool> TVendraxilholder::ReadWholeFromFile(const std::string& fname, TToolNumber as_tool) {
  // The frame's parts of the holder, put back when the read fails.
  const TCheckSignature old_check = fCheck;
  const TVendraxilHolderExtraStuff old_extra = VendraxilExtraStuff->data;
  const TVendraxilList old_kind = MainFile.list_type;
  const std::vector<std::string> old_duds = dud_source_Files;
  const std::string old_opened = OpenedFilename;
  const bool old_all = HasAllDataFields;
  auto restore = [&] {
    fCheck = old_check;
    VendraxilExtraStuff->data = old_extra;
    MainFile.list_type = old_kind;
    dud_source_Files = old_duds;
    OpenedFilename = old_opened;
    HasAllDataFields = old_all;
  };

  // Opened outside the try block: if this throws, no field of the holder has changed yet and
  // nothing needs putting back.
  TFileStream f(fname, fmOpenRead | fmShareDenyNone);
  HasAllDataFields = true;
  OpenedFilename = fname;
  LastReadError.clear();
  try {
    // The first check that fails sets the text and skips the rest, so an empty LastReadError means
    // success further down. restore leaves LastReadError alone, which lets the caller still read
    // the reason after a failure.
    if (f.Read(fCheck.bytes.data(), kSignatureBlockSize) != kSignatureBlockSize)
      LastReadError = fname + ": the file is shorter than its signature block";
    else if (fCheck.Signature() != CurrentSignature(as_tool))
      LastReadError = fname + ": not a result file of " + Tool_Name(as_tool);
    else if (!ReadWholeFromStream(f))
      LastReadError = fname + ": the result file is cut short or damaged after its signature block";
  } catch (...) {
    restore();
    throw;
  }
  if (LastReadError.empty()) return {true, HasAllDataFields};
  restore();
  return {false, false};
}

TIntegerAndBooleanRec TVendraxilholder::TryToGetClientHeightOrWidth(int aScreenMax, bool is_height,
                                                                    int screen_dpi) const {
  TIntegerAndBooleanRec r;
  // Both sizes must be positive even though only one is asked for.
  r.found = CheckHeight() > 0 && CheckWidth() > 0;
  if (!r.found) return r;
  std::int64_t v = is_height ? CheckHeight() : CheckWidth();
  const std::int64_t dpi_field = std::int32_t(fCheck.Field4());
  if (dpi_field < 0) v = DimensionScaledForDPI(v, -dpi_field, screen_dpi);
  // The limit is three quarters of the screen, dividing first: 1080 gives 810, and so does 1083. A
  // height of 900 saved at 96 dpi becomes 1350 at 144 dpi and is then cut to 810.
  const std::int64_t most = std::int64_t(aScreenMax / 4) * 3;
  r.value = std::int32_t(std::clamp<std::int64_t>(std::min(v, most), INT32_MIN, INT32_MAX));
  return r;
}

}  // namespace vx
