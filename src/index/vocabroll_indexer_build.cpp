// Building an index from a stream of words, and saving it.
#include <algorithm>
#include <cstring>
#include <new>

#include "framework/vx_base_holder.h"
#include "index/index_stats_glue.h"
#include "index/text_tokeniser.h"
#include "index/vocabroll_indexer.h"
#include "index/vocabroll_indexer_words.h"
#include "platform/vx_strings.h"

namespace vx {

void TIndexHandler::SetRunningWordsAtFileStart(std::uint32_t n) {
  MyYieldProcess();
  this_files_index_entries = 0;
  run_ws_atFileStart = n;
  IndexSettings.running_words_at_text_start = std::int32_t(n + std::uint32_t(IndexSettings.running_word_base));
}

// The look-up table of the running words, for a Unicode holder (an ANSI holder's comparison
// goes through a code page, where distinct texts may compare equal, so it keeps the tree's
// look-up): made afresh from the token tree when the tree changed in any other way since.
TBuildWordTable* TIndexHandler::build_word_table() {
  if (!fMae->Unicode()) return nullptr;
  TTokenIndexTree& tree = *TokenIndexTree;
  if (!build_words_ || build_words_generation_ != tree.Generation() || build_words_->Lcid() != tree.fLCID) {
    build_words_.reset();
    auto table = std::make_unique<TBuildWordTable>(tree.fLCID);
    table->AddAllOf(tree);
    build_words_ = std::move(table);
    build_words_generation_ = tree.Generation();
  }
  return build_words_.get();
}

// The stored record of a running word, or null for a new type. Without the table, the word is
// sought in the tree with `key` (whose word is made here and disposed of by the caller). hash,
// when given, is the word's TBuildWordTable::HashOf.
TIndexTypeRec* TIndexHandler::find_build_word(std::u16string_view w, const std::uint64_t* hash, TIndexTypeRec& key) {
  if (TBuildWordTable* table = build_word_table()) return hash ? table->Find(w, *hash) : table->Find(w);
  TTokenIndexTree& tree = *TokenIndexTree;
  key.w = fMae->MakeWord(w);
  tree.current.this_ = &key;
  anything_ptr found = tree.WhereIs(tree.current);
  tree.current.this_ = nullptr;
  return found ? static_cast<TIndexTypeRec*>(found->this_) : nullptr;
}

// Inserts a new type's record into the token tree. With the table, the tree is descended
// comparing collation keys (the tree's own order, without the collator) from the root, which
// is where a look-up of the word would have ended.
void TIndexHandler::add_build_word(TIndexTypeRec* rec) {
  TTokenIndexTree& tree = *TokenIndexTree;
  anything node{rec, nullptr, nullptr};
  TBuildWordTable* table = fMae->Unicode() ? build_words_.get() : nullptr;
  if (!table) {
    tree.Add_One_To_Nearest(node);
    return;
  }
  table->Add(rec);
  struct TRestoreOrder {
    TTokenIndexTree& tree;
    TCompare2FunctOfObject order;
    ~TRestoreOrder() { tree.SetCompareFunctionOfObject(std::move(order)); }
  } restore{tree, std::move(tree.CompareFunctionOfObject())};
  tree.SetCompareFunctionOfObject([table](void* a, void* b) {
    return table->Compare(static_cast<const TIndexTypeRec*>(a), static_cast<const TIndexTypeRec*>(b));
  });
  tree.Add_One(node);
  build_words_generation_ = tree.Generation();
}

bool TIndexHandler::HandleAWord(int& valid_type_token_ratio_types, std::u16string_view w, int file_number,
                                int byte_position, int overall_running_word_count, std::uint8_t Textfeature) {
  return handle_word(valid_type_token_ratio_types, w, nullptr, file_number, byte_position, overall_running_word_count,
                     Textfeature);
}

std::size_t TIndexHandler::HandleWords(int& valid_type_token_ratio_types, const TTextToken* words, std::size_t n,
                                       int file_number, int first_running_word_count) {
  // How far ahead the look-ups are prepared: a word's slot, and then (once the slot is at
  // hand) its record.
  constexpr std::size_t kSlotAhead = 16, kRecordAhead = 4;
  std::vector<std::uint64_t> hashes;
  if (fOk && fMae->Unicode()) {
    hashes.resize(n);
    for (std::size_t k = 0; k < n; ++k) hashes[k] = TBuildWordTable::HashOf(words[k].word);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t* hash = nullptr;
    if (!hashes.empty()) {
      hash = &hashes[k];
      if (const TBuildWordTable* table = build_words_.get()) {
        if (k + kSlotAhead < n) table->PrefetchSlot(hashes[k + kSlotAhead]);
        if (k + kRecordAhead < n) table->PrefetchRecord(hashes[k + kRecordAhead]);
      }
    }
    const TTextToken& t = words[k];
    if (!handle_word(valid_type_token_ratio_types, t.word, hash, file_number, t.byte_position,
                     first_running_word_count + int(k), t.flags))
      return k;
  }
  return n;
}

bool TIndexHandler::handle_word(int& valid_type_token_ratio_types, std::u16string_view w, const std::uint64_t* hash,
                                int file_number, int byte_position, int overall_running_word_count,
                                std::uint8_t Textfeature) {
  if (!fOk || !fTokenFileStream || build_failed_) return false;
  TTokenIndexTree& tree = *TokenIndexTree;
  TIndexTypeRec key;
  std::memset(&key, 0xFF, sizeof key);
  key.w = nullptr;
  try {
    const std::int64_t token_index = tree.fTotal_tokens;
    if (token_index >= 0x7FFFFFFF) return false;  // token places are 32-bit
    if (build_first_token_ < 0) build_first_token_ = token_index;
    TTokensFileRec tok;
    std::memset(&tok, 0xFF, sizeof tok);
    tok.file_number = file_number;
    tok.file_byte_position = byte_position;
    const std::uint32_t features = std::uint32_t(Textfeature & 0x0F) << 28;

    MyYieldProcess();
    TIndexTypeRec* stored = find_build_word(w, hash, key);
    const bool new_type = !stored || stored->freq <= 0;
    const std::uint32_t type_number =
        new_type ? std::uint32_t(overall_index_types) : TypeRecWithoutTextMarker(stored->word_type_num);
    tok.word_type_number = type_number | features;

    // The token first: a write that fails changes nothing else.
    const std::int64_t pos = TokenRecordOffset(token_index);
    if (fTokenFileStream->Position() != pos) fTokenFileStream->SetPosition(pos);
    if (std::uint8_t* room = fTokenFileStream->WriteRoom(16)) {
      std::memcpy(room, &tok, 16);
    } else if (fTokenFileStream->Write(&tok, 16) != 16) {
      if (key.w) fMae->DisposeWord(key.w);
      build_failed_ = true;
      return false;
    }

    auto set_up_new = [&](TIndexTypeRec& r) {
      ++valid_type_token_ratio_types;
      r.n_texts = 1;
      r.freq = 1;
      r.word_type_num = type_number | features;
      r.last_running_word_count = overall_running_word_count;
      r.first_token_place = r.last_token_place = std::int32_t(token_index);
      ++overall_index_types;
      ++this_files_index_entries;
    };
    if (!stored) {
      if (!key.w) key.w = fMae->MakeWord(w);
      auto* r = new TIndexTypeRec(key);
      key.w = nullptr;
      set_up_new(*r);
      add_build_word(r);
    } else {
      if (key.w) fMae->DisposeWord(key.w);
      key.w = nullptr;
      if (stored->freq <= 0) {
        set_up_new(*stored);
      } else {
        ++stored->freq;
        if (stored->last_running_word_count <= run_ws_atFileStart) {
          ++this_files_index_entries;
          ++stored->n_texts;
        }
        stored->last_running_word_count = overall_running_word_count;
        // A token of this build is linked by the save; one before it (the index added to) now.
        const std::int64_t prev = stored->last_token_place;
        if (prev < build_first_token_) fTokenFileStream->UpdateNextKnownToken(int(prev), int(token_index));
        stored->last_token_place = std::int32_t(token_index);
      }
    }
    ++tree.fTotal_tokens;
    return true;
  } catch (const std::bad_alloc&) {
    if (key.w) fMae->DisposeWord(key.w);
    throw;
  } catch (const std::exception&) {  // a stream or tree error: the build fails
    if (key.w) fMae->DisposeWord(key.w);
    build_failed_ = true;
    return false;
  }
}

// Each token of this build gets the place of the next token of its type (-1 at its type's
// last), walking the tokens from the last back to the first of the build, a block at a time:
// memory for one place per type, not per token.
bool TIndexHandler::write_build_links() {
  if (build_first_token_ < 0) return true;
  TTokenFileStream& f = *fTokenFileStream;
  f.Flush();
  const std::int64_t first = build_first_token_, end = TokenIndexTree->fTotal_tokens;
  std::vector<std::int32_t> next_of_type(std::size_t(std::max(0, overall_index_types)), -1);
  constexpr std::int64_t kChunk = 1 << 16;
  std::vector<TTokensFileRec> buf(static_cast<std::size_t>(kChunk));
  for (std::int64_t stop = end; stop > first; stop -= kChunk) {
    MyYieldProcess();
    const std::int64_t start = std::max(first, stop - kChunk);
    const std::size_t n = std::size_t(stop - start), bytes = n * 16;
    f.SetPosition(TokenRecordOffset(start));
    if (f.Read(buf.data(), bytes) != bytes) return false;
    for (std::size_t i = n; i-- > 0;) {
      const std::uint32_t type = TypeRecWithoutTextMarker(buf[i].word_type_number);
      if (type >= next_of_type.size()) return false;
      buf[i].next_known_token = next_of_type[type];
      next_of_type[type] = std::int32_t(start + std::int64_t(i));
    }
    f.SetPosition(TokenRecordOffset(start));
    if (f.Write(buf.data(), bytes) != bytes) return false;
  }
  f.Flush();
  build_first_token_ = -1;
  return true;
}

bool TIndexHandler::SavedStatsAndMarkup() {
  if (Progress.short_message) Progress.short_message(ResStr("_VXStatistics"));
  if (!fStats) return false;
  try {
    return StatsSaveToFile(fStats, StatsFilename) && fMarkupSectionStarts.SaveToFile(MarkupSectionsFilename);
  } catch (const EStreamError&) {
    return false;
  }
}

bool TIndexHandler::Save(const TMyStreamableStringlist& ANotes, const TMyStreamableStringlist& AHeadings) {
  bool result = false;
  if (fIndexMode == ifomCreateNew || fIndexMode == ifomAddTo) {
    const std::string fail = Format(ResStr("_VXFailedToSaveX"), {ResStr("_VXIndex")});
    if (Progress.short_message) Progress.short_message(ResStr("_VXSaving"));
    if (build_failed_ || !fTokenFileStream || !fTypeFileStream) throw EIndexError(fail);
    try {
      result = write_build_links();
      build_words_.reset();
      TTokenIndexTree& tt = *TokenIndexTree;
      tt.Traverse();
      tt.Clear();
      fTypeFileStream->fTypeEntries = overall_index_types;
      fTypeFileStream->fNotes.Assign(ANotes);
      fTypeFileStream->fGridHeadings.Assign(AHeadings);
      fTypeFileStream->SetPosition(0);
      fTypeFileStream->SetSize(0);
      result = fTypeFileStream->WriteAllData(TypeIndexTree.get()) && result;
      TypeIndexTree->Clear();
      TTokenFileStream& f = *fTokenFileStream;
      f.fTokenEntries = int(tt.fTotal_tokens);
      result = f.WriteNEntries(f.fTokenEntries) && result;
      f.JumpToIndexSettings();
      IndexSettings.save_count = std::max(IndexSettings.save_count, 1);
      IndexSettings.running_word_base = -std::abs(IndexSettings.running_word_base) - 1;
      IndexSettings.text_settings = TextSettingsOfHolder ? TextSettingsOfHolder() : TextSettingsForSave;
      if (result) {
        result = f.Write(&IndexSettings, sizeof IndexSettings) == sizeof IndexSettings;
        f.SetSize(f.Position());
        f.Flush();
        fTypeFileStream->Flush();
      }
    } catch (const EStreamError&) {
      result = false;
    }
    if (!result || (fStats && !SavedStatsAndMarkup())) throw EIndexError(fail);
  } else {
    result = SavedStatsAndMarkup() && fTypeFileStream && fTypeFileStream->RewriteTail(ANotes, AHeadings);
  }
  if (result && Progress.short_message) Progress.short_message(ResStr("_VXDone"));
  return result;
}

bool TIndexHandler::ProcessAfterWordHandling(const std::string& NotesToAdd) {
  if (!fTypeFileStream) return false;
  TMyStreamableStringlist& notes = fTypeFileStream->fNotes;
  if (fIndexMode == ifomAddTo) notes.Add(ResStr("_VXAddingToIndex"));
  if (!NotesToAdd.empty()) {
    TMyStreamableStringlist extra;
    extra.SetText(NotesToAdd);
    notes.AddStrings(extra);
  }
  TMyStreamableStringlist n(notes), h(fTypeFileStream->fGridHeadings);
  bool r = Save(n, h);
  if (Progress.clear) Progress.clear();
  return r;
}

}  // namespace vx
