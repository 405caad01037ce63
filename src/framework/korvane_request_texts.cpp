// The receiving tool's side of a request to the concordance tool: the request's texts as a
// chosen-texts set.
#include "framework/KorvaneFilenamesU.h"
#include "framework/communicate_with_korvane.h"
#include "framework/progress_link.h"
#include "platform/tarnbuf.h"

namespace vx {

std::unique_ptr<TVXFileDetails> TTellKorvaneList::new_request_files() const {
  // The callback throws EChosenTextsError, so whatever TVXFileDetails reports through it ends the
  // building of the set.
  return std::make_unique<TVXFileDetails>(GetRestrictTo3LetterExtensions(), fCreateTool, [](TSharedChosenFilesClass&) {
    throw EChosenTextsError("Text filename handling error");
  });
}

// An index outside the list, or a stats entry whose still_exists is false, is skipped. A text
// already in the set, found by size, folder and name, gains another jump instead of a second
// record. A TKorvaneFilenameEntry takes no jumps, so its position is dropped.
void TTellKorvaneList::AddTextOfEntry(TVXFileDetails& details, int index, std::uint32_t position,
                                      bool with_jumps) const {
  MyYieldProcess();
  if (!TellKorvaneStats || index < 0 || index >= TellKorvaneStats->Count()) return;
  TVXBaseListObject* entry = TellKorvaneStats->At(index);
  if (auto* stats = dynamic_cast<TStatsEntry*>(entry)) {
    if (!stats->fdata.still_exists) return;
    TChosenFileDetailsFullRec D;
    stats->DataAsChosenFileRec(D);
    const int there = details.FileIndex(D.size, D.folder, D.name);
    if (there < 0) {
      // The jump goes into D before AddedAFile is given the record.
      if (with_jumps && position != kNoJumpPosition) D.jumps->Add(std::int32_t(position));
      details.AddedAFile(D, D.folder);
    } else if (position != kNoJumpPosition) {
      details.Files()[there].data.jumps->Add(std::int32_t(position));
    }
  } else if (auto* text = dynamic_cast<TKorvaneFilenameEntry*>(entry)) {
    TChosenFileDetailsFullRec D;
    text->DataAsChosenFileRec(D);
    details.AddIfNotInAlready(D, D.folder);
  }
}

std::unique_ptr<TVXFileDetails> TTellKorvaneList::OtherToolRequestFiles() {
  std::unique_ptr<TVXFileDetails> details = new_request_files();
  if (!inclusions.include_stats) return details;
  if (inclusions.include_jumps) {
    for (int i = 0; i < Count(); ++i) {
      const TKorvaneJumpToList* jumps = Item(i)->data.jumplist.get();
      const int m = jumps ? jumps->Count() : 0;
      for (int j = 0; j < m; ++j) {
        MyYieldProcess();
        // m is at least 1 inside the loop, so the division is defined; the 64-bit product keeps a
        // very long jump list from overflowing int.
        if (j % 256 == 0) FwThisPercent(int(std::int64_t(j) * 100 / m));
        AddTextOfEntry(*details, jumps->At(j).file_number, jumps->At(j).byte_position, true);
      }
    }
    // Jumps were appended in the order of the jump lists, so they are sorted once, after the last
    // has been added.
    details->Files().SortTheJumps();
  } else if (TellKorvaneStats) {
    for (int i = 0; i < TellKorvaneStats->Count(); ++i) AddTextOfEntry(*details, i, kNoJumpPosition, false);
  }
  return details;
}

// Works from the given list alone, without looking at inclusions, and leaves the jumps in the
// order of aJumplist.
std::unique_ptr<TVXFileDetails> TTellKorvaneList::SubSetOfOtherToolRequestFiles(const TKorvaneJumpToList& aJumplist) {
  std::unique_ptr<TVXFileDetails> details = new_request_files();
  for (int j = 0; j < aJumplist.Count(); ++j)
    AddTextOfEntry(*details, aJumplist.At(j).file_number, aJumplist.At(j).byte_position, true);
  return details;
}

}  // namespace vx
