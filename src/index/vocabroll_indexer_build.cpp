// Building an index from a stream of words, and saving it.
#include <algorithm>
#include <cstring>

#include "framework/vx_base_holder.h"
#include "index/index_stats_glue.h"
#include "index/vocabroll_indexer.h"
#include "platform/vx_strings.h"

namespace vx {

void TIndexHandler::SetRunningWordsAtFileStart(std::uint32_t n) {
  MyYieldProcess();
  this_files_index_entries = 0;
  run_ws_atFileStart = n;
  IndexSettings.running_words_at_text_start = std::int32_t(n + std::uint32_t(IndexSettings.running_word_base));
}

bool TIndexHandler::HandleAWord(int& valid_type_token_ratio_types, std::u16string_view w, int file_number,
                                int byte_position, int overall_running_word_count, std::uint8_t Textfeature) {
  if (!fOk || !fTokenFileStream || build_failed_) return false;
  TTokenIndexTree& tree = *TokenIndexTree;
  try {
    const std::int64_t token_index = tree.fTotal_tokens;
    if (token_index >= 0x7FFFFFFF) return false;  // token places are 32-bit
    if (build_first_token_ < 0) build_first_token_ = token_index;
    TTokensFileRec tok;
    std::memset(&tok, 0xFF, sizeof tok);
    tok.file_number = file_number;
    tok.file_byte_position = byte_position;
    const std::uint32_t features = std::uint32_t(Textfeature & 0x0F) << 28;

    TIndexTypeRec key;
    std::memset(&key, 0xFF, sizeof key);
    key.w = fMae->MakeWord(w);
    MyYieldProcess();
    tree.current.this_ = &key;
    anything_ptr found = tree.WhereIs(tree.current);
    tree.current.this_ = nullptr;
    TIndexTypeRec* stored = found ? static_cast<TIndexTypeRec*>(found->this_) : nullptr;
    const bool new_type = !stored || stored->freq <= 0;
    const std::uint32_t type_number = new_type ? std::uint32_t(overall_index_types) : TypeRecWithoutTextMarker(stored->word_type_num);
    tok.word_type_number = type_number | features;

    // The token first: a write that fails changes nothing else.
    const std::int64_t pos = TokenRecordOffset(token_index);
    if (fTokenFileStream->Position() != pos) fTokenFileStream->SetPosition(pos);
    if (fTokenFileStream->Write(&tok, 16) != 16) {
      fMae->DisposeWord(key.w);
      build_failed_ = true;
      return false;
    }
    pending_next_.push_back(-1);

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
      auto* r = new TIndexTypeRec(key);
      set_up_new(*r);
      anything node{r, nullptr, nullptr};
      tree.Add_One_To_Nearest(node);
    } else {
      fMae->DisposeWord(key.w);
      if (stored->freq <= 0) {
        set_up_new(*stored);
      } else {
        ++stored->freq;
        if (stored->last_running_word_count <= run_ws_atFileStart) {
          ++this_files_index_entries;
          ++stored->n_texts;
        }
        stored->last_running_word_count = overall_running_word_count;
        std::int64_t prev = stored->last_token_place;
        if (prev >= build_first_token_)
          pending_next_[std::size_t(prev - build_first_token_)] = std::int32_t(token_index);
        else
          fTokenFileStream->UpdateNextKnownToken(int(prev), int(token_index));
        stored->last_token_place = std::int32_t(token_index);
      }
    }
    ++tree.fTotal_tokens;
    return true;
  } catch (...) {
    build_failed_ = true;
    return false;
  }
}

bool TIndexHandler::apply_pending_links() {
  if (build_first_token_ < 0 || pending_next_.empty()) return true;
  TTokenFileStream& f = *fTokenFileStream;
  f.Flush();
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<TTokensFileRec> buf(kChunk);
  for (std::size_t start = 0; start < pending_next_.size(); start += kChunk) {
    MyYieldProcess();
    std::size_t n = std::min(kChunk, pending_next_.size() - start);
    std::int64_t pos = TokenRecordOffset(build_first_token_ + std::int64_t(start));
    f.SetPosition(pos);
    if (f.Read(buf.data(), n * 16) != n * 16) return false;
    for (std::size_t i = 0; i < n; ++i) buf[i].next_known_token = pending_next_[start + i];
    f.SetPosition(pos);
    if (f.Write(buf.data(), n * 16) != n * 16) return false;
  }
  f.Flush();
  pending_next_.clear();
  build_first_token_ = -1;
  return true;
}

bool TIndexHandler::SavedStatsAndMarkup() {
  if (Progress.short_message) Progress.short_message(ResStr("_VXStatistics"));
  if (!fStats) return false;
  try {
    return StatsSaveToFile(fStats, StatsFilename) && fMarkupSectionStarts.SaveToFile(MarkupSectionsFilename);
  } catch (...) {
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
      result = apply_pending_links();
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
    } catch (...) {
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
