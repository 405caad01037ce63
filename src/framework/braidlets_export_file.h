// The export file of all braidlets: a plain-text word list of braidlet texts with the highest
// place count each reached, in the shape the suite's plain-text word lists use.
//
// UTF-16LE with a byte-order mark; every line ends in CR LF. Line 1 is "\TOTAL\", TAB and the
// corpus's running-word total; then one line per braidlet text: the words separated by single
// blanks, TAB, the highest place count. Lines are in ascending order of the locale's
// case-insensitive comparison, and texts that comparison finds equal make one line (the text
// first met is kept).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vx_locale_compare.h"

namespace vx {

class TBraidletExportList {
 public:
  explicit TBraidletExportList(TLCID lcid);
  ~TBraidletExportList();
  TBraidletExportList(const TBraidletExportList&) = delete;
  TBraidletExportList& operator=(const TBraidletExportList&) = delete;

  // Adds a braidlet text with its place count, or raises the count of an equal text.
  void Add(const std::u16string& text, std::int64_t places);
  std::size_t Count() const { return entries_.size(); }

  struct Line {
    std::u16string text;
    std::int64_t places;
  };
  // The lines in their file order.
  std::vector<Line> Lines() const;

  // The whole file's bytes.
  std::vector<std::uint8_t> FileBytes(std::int64_t total_tokens) const;
  // Writes the file through a temporary name renamed into place only when complete.
  // Throws EStreamError naming the file on failure; an existing file stays as it was.
  void SaveToFile(const std::string& filename, std::int64_t total_tokens) const;

 private:
  std::string SortKey(const std::u16string& text) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::map<std::string, Line> entries_;  // by collation key
};

// The export file's name for a result: its name with the extension ".braidlets.txt".
std::string BraidletExportFilename(const std::string& result_name);

}  // namespace vx
