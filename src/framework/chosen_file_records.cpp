// The texts of the statistics list as chosen-texts records.
#include "framework/chosenfilesbaseU_new.h"
#include "framework/stats_unit.h"

namespace vx {

void TStatsEntry::DataAsChosenFileRec(TChosenFileDetailsFullRec& out) const {
  out = TChosenFileDetailsFullRec{};
  // Folder positions in fdata belong to the statistics list, so the record carries the folder's
  // text instead. Without an owner or a valid index that text stays empty.
  out.folder_index = -1;
  out.size = fdata.text_size;
  out.textual_date = fdata.date;
  out.wanted = fw_found;
  out.jumps = std::make_shared<T1LongintList>();
  out.name = fdata.filename;
  const TVXStatsList* o = Owner();
  if (o && fdata.folder_index >= 0 && std::size_t(fdata.folder_index) < o->folderlist.size())
    out.folder = o->folderlist[std::size_t(fdata.folder_index)];
}

bool TVXStatsList::BuildVXFileDetails(TVXFileDetails* details) const {
  if (!details) return false;
  bool all = true;
  for (int i = 0; i < Count(); ++i) {
    TChosenFileDetailsFullRec D;
    Entry(i)->DataAsChosenFileRec(D);
    // A refused text does not end the loop: the rest are still offered, and the answer is false if
    // even one was refused.
    if (!details->AddIfNotInAlready(D, D.folder)) all = false;
    MyYieldProcess();
  }
  return all;
}

}  // namespace vx
