/*
 * Collects braidlet texts in a map keyed by collation bytes and turns that map into a UTF-16LE
 * word list. Ordering and merging happen as texts are added, so the output methods only walk the
 * map, and saving writes bytes that were built in full beforehand. The collator opened at
 * construction decides the keys for the object's whole life.
 */
#include "framework/braidlets_export_file.h"

#include <unicode/ucol.h>

#include <filesystem>

#include "framework/list_export_cells.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

struct TBraidletExportList::Impl {
  UCollator* coll = nullptr;
  ~Impl() {
    if (coll) ucol_close(coll);
  }
};

TBraidletExportList::TBraidletExportList(TLCID lcid) : impl_(std::make_unique<Impl>()) {
  UErrorCode err = U_ZERO_ERROR;
  const std::string loc = IcuLocaleOfLCID(lcid);
  impl_->coll = ucol_open(loc.c_str(), &err);
  if (U_FAILURE(err)) {
    // ICU calls return at once when the status passed in already holds a failure, so it is reset
    // before the second attempt. If that fails too, coll stays null and SortKey uses the raw
    // UTF-16 bytes, under which only identical texts merge.
    err = U_ZERO_ERROR;
    impl_->coll = ucol_open("", &err);
  }
  // Secondary strength: letter case makes no difference, accents do.
  if (impl_->coll) ucol_setStrength(impl_->coll, UCOL_SECONDARY);
}

TBraidletExportList::~TBraidletExportList() = default;

std::string TBraidletExportList::SortKey(const std::u16string& text) const {
  if (!impl_->coll) return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  std::string key(text.size() * 4 + 16, '\0');
  for (;;) {
    const int32_t n = ucol_getSortKey(impl_->coll, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()),
                                      reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    // ucol_getSortKey answers the length it needs, terminator included. A larger n means the
    // buffer was too short, and the next round offers exactly n bytes.
    if (n <= int32_t(key.size())) {
      key.resize(n > 0 ? std::size_t(n - 1) : 0);  // drop the terminating zero
      return key;
    }
    key.assign(std::size_t(n), '\0');
  }
}

void TBraidletExportList::Add(const std::u16string& text, std::int64_t places) {
  // An equal key leaves the stored line in place: "Of the" with 3, then "of the" with 5, gives one
  // line "Of the" with 5.
  auto [it, added] = entries_.try_emplace(SortKey(text), Line{text, places});
  if (!added && places > it->second.places) it->second.places = places;
}

std::vector<TBraidletExportList::Line> TBraidletExportList::Lines() const {
  std::vector<Line> out;
  out.reserve(entries_.size());
  for (const auto& [key, line] : entries_) out.push_back(line);
  return out;
}

std::vector<std::uint8_t> TBraidletExportList::FileBytes(std::int64_t total_tokens) const {
  std::vector<std::uint8_t> b;
  b.reserve(64 + entries_.size() * 48);
  b.push_back(0xFF);
  b.push_back(0xFE);
  AppendUtf16LE(b, Utf8ToUtf16("\\TOTAL\\\t" + std::to_string(total_tokens) + "\r\n"));
  for (const auto& [key, line] : entries_) {
    AppendUtf16LE(b, ExportedText(line.text));
    AppendUtf16LE(b, Utf8ToUtf16("\t" + std::to_string(line.places) + "\r\n"));
  }
  return b;
}

void TBraidletExportList::SaveToFile(const std::string& filename, std::int64_t total_tokens) const {
  const auto bytes = FileBytes(total_tokens);
  WriteFileAtomically(filename, bytes.data(), bytes.size());
}

std::string BraidletExportFilename(const std::string& result_name) {
  std::filesystem::path p(result_name);
  // Only the last extension is replaced: "a.b.txt" becomes "a.b.braidlets.txt".
  p.replace_extension(".braidlets.txt");
  return p.string();
}

}  // namespace vx
