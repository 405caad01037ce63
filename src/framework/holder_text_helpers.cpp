// The document holder's helpers for chosen texts and for the statistics grid.
#include "framework/chosenfilesbaseU_new.h"
#include "framework/stats_unit.h"
#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_filetests.h"
#include "platform/vx_strings.h"

namespace vx {

// Gathers the full names in list order and hands them to the overload that takes plain names.
void TVendraxilholder::CheckAllFnamesForZippedEntries(const TVXFileDetails& fnames) {
  std::vector<std::string> names;
  for (int i = 0; i < fnames.FilesCount(); ++i) names.push_back(fnames.FullFilename(i));
  CheckAllFnamesForZippedEntries(names);
}

TGrid_data_rec TVendraxilholder::AStatsFilenameDataRec(const TVXBaseLemmaMatchCapableList* aList, int TheCol,
                                                       int TheRow) const {
  TGrid_data_rec cell;
  const auto* stats = dynamic_cast<const TVXStatsList*>(aList);
  // The cast also fails for a null list, so a missing list, one of another kind and a busy program
  // all give a blank cell.
  if (Global_Busy_Dont_Show_Data || !stats) return cell;
  if (TheRow >= 1 && TheCol >= 1) {
    // Row 1 shows entry 0, so with 5 entries row 5 is the last one filled. A state word other than
    // 0 blanks the data cells too.
    if (stats->fStateWord != 0 || TheRow - 1 >= stats->Count()) return cell;
    const TOne_text_stats_rec r = stats->Entry(TheRow - 1)->DataWithFullFilename();
    cell.main_column = TheCol == stats->MainWordColumn();
    cell.true_column = TheCol;
    // The text is the full file name in whichever column is asked for; the column only decides the
    // main-column mark.
    cell.text = Utf8ToUtf16(r.filename);
    cell.date = r.date;
    cell.file_status = GetFileStatusOfAFile(r.filename, GetUNCNetworkFilesChecking());
  } else if (TheRow == 0 && TheCol >= 0) {
    // The heading row: the row numbers' and the file names' columns are named here.
    cell.true_column = TheCol;
    cell.text = TheCol == 0 ? Utf8ToUtf16(ResStr("_VXN")) : TheCol == 1 ? Utf8ToUtf16(ResStr("_VXFilename")) : u"";
    cell.column_title = cell.text;
  } else if (TheCol == 0 && TheRow > 0) {
    // The number is not checked against the entry count, so rows past the end are numbered too.
    cell.text = Utf8ToUtf16(std::to_string(TheRow));  // the row's number
  }
  return cell;
}

}  // namespace vx
