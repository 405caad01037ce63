// Where a word or a sequence of words occurs in the corpus (token records, concordance jumps),
// and the position export: the lengths of the texts and sentences and the byte positions of
// one word, as a text file.
#include <cctype>

#include "framework/communicate_with_korvane.h"
#include "index/index_stats_glue.h"
#include "index/vocabroll_indexer.h"
#include "index/vocabroll_indexer_pass_state.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// The type record of a word in the word-sorted type list, or null.
const TIndexTypeRec* sorted_type_of(TIndexHandler& h, const std::string& w) {
  if (!h.TypeIndexTree->SortedWordsCurrent()) h.SetupSortedWords();
  const int i = h.TypeIndexTree->FindInSortedWords(w);
  return i < 0 ? nullptr : &h.TypeIndexTree->SortedWords->Item(i)->data;
}

// Calls visit(place, record) for each token of the type's chain, in text order. A chain that
// leaves the token file, meets another type or runs longer than the type's frequency raises
// EIndexError.
template <class Visit>
void walk_occurrences(TIndexHandler& h, const TIndexTypeRec& rec, const std::string& word, Visit visit) {
  TTokenFileStream* f = h.TokenFile();
  if (!f) throw EIndexError(Format(ResStr("_VXFailedToReadX"), {h.TokenOrderFilename}));
  const auto damaged = [&] { throw EIndexError(Format(ResStr("_VXTokenChainDamaged"), {word, h.TokenOrderFilename})); };
  const std::uint32_t type = TypeRecWithoutTextMarker(rec.word_type_num);
  std::int64_t steps = 0;
  for (std::int64_t p = rec.first_token_place; p >= 0;) {
    if (p >= f->fTokenEntries || ++steps > std::int64_t(rec.freq)) damaged();
    TTokensFileRec r{};
    f->ReadTokenRec(int(p), r);
    if (TypeRecWithoutTextMarker(r.word_type_number) != type) damaged();
    visit(p, r);
    p = r.next_known_token;
  }
}

TKorvaneJumpTo jump_of(const TTokensFileRec& r) { return {r.file_number - 1, std::uint32_t(r.file_byte_position)}; }

// n records from index into a buffer of their size; False when they are not all there.
bool read_records(TTokenFileStream& f, std::int64_t index, std::size_t n, std::vector<TTokensFileRec>& into) {
  if (index < 0 || std::int64_t(n) > f.fTokenEntries - index) return false;
  into.resize(n);
  MyYieldProcess();
  try {
    f.SetPosition(TokenRecordOffset(index));
    return f.Read(into.data(), n * sizeof(TTokensFileRec)) == n * sizeof(TTokensFileRec);
  } catch (const EStreamError&) {
    return false;
  }
}

std::vector<std::string> blank_separated(const std::string& w) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : w) {
    if (c == ' ') {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

// Adds a count to a list of count lines: to the last line while that holds at most 200
// characters (after a comma when it ends in a digit), else on a new line.
void add_count(std::vector<std::string>& list, std::int64_t count, int& items) {
  const bool extend = !list.empty() && Utf8ToUtf16(list.back()).size() <= 200;
  std::string line = extend ? list.back() : std::string();
  if (!line.empty() && std::isdigit(static_cast<unsigned char>(line.back()))) line += ",";
  line += std::to_string(count);
  if (extend) list.back() = std::move(line);
  else list.push_back(std::move(line));
  ++items;
}

}  // namespace

TTokenRecAndPlaceList TIndexHandler::ListOfAllContextsToAWord(const std::string& w) {
  TTokenRecAndPlaceList list;
  const TIndexTypeRec* rec = sorted_type_of(*this, w);
  if (!rec) return list;
  walk_occurrences(*this, *rec, w, [&](std::int64_t p, const TTokensFileRec& r) {
    MyYieldProcess();
    list.emplace_back(TTokenAndPlaceRec{int(p), r});
  });
  return list;
}

void TIndexHandler::AddListOfAllContextsTo(const std::string& w, TKorvaneJumpToList& AList) {
  const TIndexTypeRec* rec = sorted_type_of(*this, w);
  if (!rec) return;
  walk_occurrences(*this, *rec, w, [&](std::int64_t, const TTokensFileRec& r) { AList.Add(jump_of(r)); });
}

std::unique_ptr<TKorvaneJumpToList> TIndexHandler::AllContextsOf(const std::string& w) {
  auto jumps = std::make_unique<TKorvaneJumpToList>();
  const std::vector<std::string> words = blank_separated(w);
  // A phrase longer than the corpus, or with a word the index lacks, occurs nowhere.
  if (words.empty() || !fTokenFileStream || std::int64_t(words.size()) > fTokenFileStream->fTokenEntries) return jumps;
  std::vector<std::uint32_t> types;
  for (const std::string& word : words) {
    const std::uint32_t t = TypeRecWithoutTextMarker(WordNumberFromWord(word));
    if (t == kAnyWordTypeNumber) return jumps;
    types.push_back(t);
  }
  const TTokenRecAndPlaceList contexts = ListOfAllContextsToAWord(words.front());
  std::string log_line;
  if (global_keeping_log) log_line = Format("%s has %d contexts: ", {words.front(), int(contexts.size())});
  std::vector<TTokensFileRec> recs;
  for (const TTokenAndPlaceRecHolder& c : contexts) {
    MyYieldProcess();
    if (global_keeping_log) log_line += Format("%.6x,", {c.data.data.file_byte_position});
    if (!read_records(*fTokenFileStream, c.data.index_place, types.size(), recs)) continue;
    bool match = true;
    for (std::size_t k = 0; k < types.size() && match; ++k)
      match =
          TypeRecWithoutTextMarker(recs[k].word_type_number) == types[k] && recs[k].file_number == recs[0].file_number;
    if (match) jumps->Add(jump_of(recs[0]));
  }
  if (global_keeping_log) AddToLogFile(log_line, true);
  return jumps;
}

bool TIndexHandler::ExportData(const std::string& aFilename, text_stats_type stats, const std::string& aWord) {
  if (!fTokenFileStream || !fTypeFileStream)
    throw EIndexError(Format(ResStr("_VXFailedToReadX"), {TokenOrderFilename}));
  std::vector<std::string> output, text_lengths, sentence_lengths, positions;
  int texts = 0, sentences = 0, entries = 0;
  if (!aWord.empty()) {
    const std::u16string wanted = FoldCaseW(Utf8ToUtf16(aWord));
    TIndexTypeRec rec{};
    bool found = false;
    for (int n = 0; n < fTypeFileStream->fTypeEntries && !found; ++n) {
      MyYieldProcess();
      fTypeFileStream->ReadTypeRec(n, rec);
      found = rec.w && FoldCaseW(WordText16(rec.w)) == wanted;
      if (rec.w) fMae->DisposeWord(rec.w);
      rec.w = nullptr;
    }
    std::int32_t text = 0;
    if (found)
      walk_occurrences(*this, rec, aWord, [&](std::int64_t, const TTokensFileRec& r) {
        MyYieldProcess();
        if (entries == 0 || r.file_number != text) {
          text = r.file_number;
          const std::string name = StatsTextName(fStats, r.file_number - 1);
          positions.push_back((name.empty() ? Format("text %d", {r.file_number}) : name) + "\r\n" +
                              ResStr("_VXBytePositions"));
        }
        int ignored = 0;
        add_count(positions, r.file_byte_position, ignored);
        ++entries;
      });
  }
  TTokenScan scan(*fTokenFileStream, TokenOrderFilename);
  std::int64_t in_text = 0, in_sentence = 0;
  for (std::int64_t i = 0; i < scan.Count(); ++i) {
    const std::uint32_t w = scan.At(i).word_type_number;
    ++in_text;
    ++in_sentence;
    if (TypeRecIsTextEnd(w)) {
      add_count(text_lengths, in_text, texts);
      in_text = 0;
    }
    // The last token of a text carries the text's end alone: a sentence ends there too.
    if (stats == tstWithSentences && (TypeRecIsSentEnd(w) || TypeRecIsTextEnd(w))) {
      add_count(sentence_lengths, in_sentence, sentences);
      in_sentence = 0;
    }
  }
  if (in_sentence > 0 && stats == tstWithSentences) add_count(sentence_lengths, in_sentence, sentences);
  if (in_text > 0) add_count(text_lengths, in_text, texts);

  const auto append = [&](const std::vector<std::string>& lines) {
    output.insert(output.end(), lines.begin(), lines.end());
  };
  output.push_back(Format(ResStr("_VXNmanyTexts"), {double(texts)}) + "\r\n" + ResStr("_VXWordLengths") + ":");
  append(text_lengths);
  if (!positions.empty()) {
    output.push_back(Utf16ToUtf8(UpperCaseW(Utf8ToUtf16(aWord), fMae->LCID())) + ": " +
                     Format(ResStr("_VXNmanyEntriesFound"), {double(entries)}));
    append(positions);
  }
  if (stats == tstWithSentences) {
    output.push_back(Format(ResStr("_VXNManyX"), {double(sentences), ResStr("_VXSentences")}) + "\r\n" +
                     ResStr("_VXWordLengths") + ":");
    append(sentence_lengths);
  }
  std::vector<std::u16string> lines;
  for (const std::string& l : output) lines.push_back(Utf8ToUtf16(l));
  const std::vector<std::uint8_t> bytes = Utf16LETextFileBytes(lines);
  WriteFileAtomically(aFilename, bytes.data(), bytes.size());
  return true;
}

}  // namespace vx
