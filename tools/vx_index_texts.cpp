// Builds a word index (".types", ".tokens", ".stats", ".markup") from a folder of plain UTF-8
// texts, one text per file, taken in the order of their sorted file names.
//
//   vx_index_texts [--force] [--keep-case] [--quiet] TEXT_FOLDER INDEX_BASE
//
// INDEX_BASE is the index's path without extension. An existing index is left alone unless
// --force is given.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/stats_unit.h"
#include "framework/vx_base_holder.h"
#include "index/text_tokeniser.h"
#include "index/vocabroll_indexer.h"
#include "platform/vx_parts.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace fs = std::filesystem;
using namespace vx;

namespace {

int usage() {
  std::cerr << "usage: vx_index_texts [--force] [--keep-case] [--quiet] TEXT_FOLDER INDEX_BASE\n";
  return 2;
}

std::vector<fs::path> texts_of(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    files.push_back(e.path());
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return files;
}

std::string read_file(const fs::path& p) {
  TMappedFile m(p.string());
  return std::string(reinterpret_cast<const char*>(m.data()), m.size());
}

// A text read and split into its running words, ahead of its turn.
struct TReadText {
  std::string bytes;
  TTokenisedText tt;
};

// Adds one text's running words and markup sections to the index and its statistics to the
// list (and to the total). Answers the exit code: 0, or 1 after a message.
int index_one_text(TIndexHandler& h, TVXStatsList& stats, const fs::path& file, int file_number, TReadText& text,
                   std::int64_t& overall, TOne_text_stats_rec& total) {
  const TTokenisedText& tt = text.tt;
  if (overall + std::int64_t(tt.tokens.size()) >= 0x7FFFFFFF) {
    std::cerr << "vx_index_texts: more than 2147483646 tokens: the index cannot hold them\n";
    return 1;
  }
  h.SetRunningWordsAtFileStart(std::uint32_t(overall));
  int types = 0;
  if (h.HandleWords(types, tt.tokens.data(), tt.tokens.size(), file_number, int(overall + 1)) != tt.tokens.size()) {
    std::cerr << "vx_index_texts: cannot write a token of " << file.string() << "\n";
    return 1;
  }
  overall += std::int64_t(tt.tokens.size());
  if (!tt.tokens.empty() && !h.TokenFile()->MakeLastEntryEOT()) {
    std::cerr << "vx_index_texts: cannot mark the end of " << file.string() << "\n";
    return 1;
  }
  TSectionStartsList sections;
  for (std::size_t p = 0; p < tt.paragraph_starts.size(); ++p)
    sections.items.push_back({file_number, tt.paragraph_starts[p],
                              std::int32_t(overall - std::int64_t(tt.tokens.size())) + tt.paragraph_first_token[p], 0});
  h.UpdatedMarkupSections(sections);

  TOne_text_stats_rec rec{};
  for (const TTextToken& t : tt.tokens) ++rec.word_lengths[t.length];
  rec.filename = fs::absolute(file).string();
  rec.tokens = std::int32_t(tt.tokens.size());
  rec.tokens_used.count = rec.tokens;
  rec.running_words_in_list = rec.tokens;
  // The types met in this text: each type's first token in the text counts it once.
  rec.types = std::int32_t(h.this_files_index_entries);
  rec.sentences.count = tt.sentences;
  rec.paragraphs.count = std::int32_t(tt.paragraph_starts.size());
  rec.text_size = std::uint32_t(text.bytes.size());
  rec.still_exists = 1;
  rec.folder_index = -1;
  stats.Add(std::make_unique<TStatsEntry>(rec, &stats, false));
  total.tokens += rec.tokens;
  total.tokens_used.count += rec.tokens;
  total.running_words_in_list += rec.tokens;
  total.sentences.count += rec.sentences.count;
  total.paragraphs.count += rec.paragraphs.count;
  total.text_size += rec.text_size;
  for (int l = 0; l < 51; ++l) total.word_lengths[l] += rec.word_lengths[l];
  return 0;
}

// Indexes the texts in order. Worker threads read and split the next few texts while this
// thread adds a text's words (which must go in order). Answers the exit code.
int index_texts(TIndexHandler& h, TVXStatsList& stats, const std::vector<fs::path>& files,
                const TTokeniserOptions& topt, bool quiet, TOne_text_stats_rec& total) {
  constexpr std::size_t kAhead = 8, kReaders = 2;
  std::vector<std::unique_ptr<TReadText>> read(files.size());
  const auto read_text = [&](std::size_t f) {
    auto text = std::make_unique<TReadText>();
    text->bytes = read_file(files[f]);
    text->tt = TokeniseText(text->bytes, topt);
    read[f] = std::move(text);
  };
  TReadyAhead ahead(files.size(), kAhead);
  int result = 0;
  RunInParts(1 + kReaders, [&](std::size_t part) {
    if (part > 0) return ahead.Help(read_text);
    struct TFinish {
      TReadyAhead& ahead;
      ~TFinish() { ahead.Finish(); }
    } finish{ahead};
    std::int64_t overall = 0;
    int last_percent = -1;
    for (std::size_t f = 0; f < files.size() && result == 0; ++f) {
      if (ahead.Take(f, false) == TReadyAhead::TTaken::kYours) read_text(f);
      std::unique_ptr<TReadText> text = std::move(read[f]);
      result = index_one_text(h, stats, files[f], int(f) + 1, *text, overall, total);
      const int percent = int((f + 1) * 100 / files.size());
      if (!quiet && percent != last_percent) {
        last_percent = percent;
        std::fprintf(stderr, "\rindexing %zu/%zu texts (%d%%), %lld tokens", f + 1, files.size(), percent,
                     static_cast<long long>(overall));
        std::fflush(stderr);
      }
    }
  });
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false, quiet = false;
  TTokeniserOptions topt;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--force") force = true;
    else if (a == "--keep-case") topt.fold_case = false;
    else if (a == "--quiet") quiet = true;
    else if (a == "--help" || a == "-h") return usage();
    else if (!a.empty() && a[0] == '-') return usage();
    else args.push_back(a);
  }
  if (args.size() != 2) return usage();
  const fs::path folder = args[0];
  std::string base = args[1];
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::cerr << "vx_index_texts: no such folder: " << folder.string() << "\n";
    return 1;
  }
  const std::vector<std::string> exts = {".types", ".tokens", ".stats", ".markup"};
  for (const auto& x : exts)
    if (fs::exists(base + x, ec)) {
      if (!force) {
        std::cerr << "vx_index_texts: " << base + x << " exists; give --force to replace the index\n";
        return 1;
      }
    }
  std::vector<fs::path> files = texts_of(folder);
  if (files.empty()) {
    std::cerr << "vx_index_texts: no texts in " << folder.string() << "\n";
    return 1;
  }
  if (fs::path(base).has_parent_path()) fs::create_directories(fs::path(base).parent_path(), ec);
  // The index is built beside its final place and renamed in when complete, so a failed
  // build leaves any earlier index as it was.
  const std::string work = base + "-building";
  for (const auto& x : exts) fs::remove(work + x, ec);

  try {
    TVXBaseHolder holder;
    holder.SetUnicode(true);
    TVXStatsList stats(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
    TIndexHandler h(&holder, &stats, work + ".tokens", ifomCreateNew);
    h.Progress = TIndexProgressHooks{};  // this program reports on stderr itself
    h.Progress.message_box = [](const std::string& text, const std::string& caption) {
      std::cerr << caption << ": " << text << "\n";
    };
    if (!h.LoadedTheFiles() || !h.ReadyToStartComputing()) {
      std::cerr << "vx_index_texts: cannot create the index " << work << "\n";
      return 1;
    }
    h.ConvertTokenTreeToUnicode();
    TOne_text_stats_rec total{};
    auto started = std::chrono::steady_clock::now();
    if (const int failed = index_texts(h, stats, files, topt, quiet, total)) return failed;
    total.types = h.overall_index_types;
    total.filename = stats.Overall_stats.filename;
    stats.Overall_stats = total;
    if (!quiet) std::fprintf(stderr, "\nsaving the index ...\n");
    std::string notes = Format("Indexed %d texts from %s", {int(files.size()), fs::absolute(folder).string()});
    if (!h.ProcessAfterWordHandling(notes)) {
      std::cerr << "vx_index_texts: cannot save the index " << work << "\n";
      return 1;
    }
    if (!quiet) {
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::fprintf(stderr, "%lld tokens, %d types, %zu texts in %.1f s\n", static_cast<long long>(total.tokens),
                   h.overall_index_types, files.size(), secs);
    }
  } catch (const std::exception& e) {
    std::cerr << "vx_index_texts: " << e.what() << "\n";
    for (const auto& x : exts) fs::remove(work + x, ec);
    return 1;
  }
  for (const auto& x : exts) {
    fs::rename(work + x, base + x, ec);
    if (ec) {
      std::cerr << "vx_index_texts: cannot move " << work + x << " to " << base + x << ": " << ec.message() << "\n";
      return 1;
    }
  }
  return 0;
}
