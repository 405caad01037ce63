/*
 * Links a word list and a word index through callbacks. The index's type tree is walked to feed
 * the list its words, a word's token chain is followed to find the texts it occurs in, and the
 * list's lemma groups reach the index through two lambdas. These callbacks only refer to the
 * index, so it has to stay open until the list's call returns.
 */
#include "index/vocabroll_index_data.h"

#include "framework/vocabroll_base.h"
#include "framework/work_derived.h"
#include "index/vocabroll_indexer.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

bool LoadedIndexData(TVXVocabroll& list, TTypeIndexTree& DataSource, const TWordClusterSettingsRec& AClusterSettings,
                     std::uint16_t) {
  // Word texts are read through the holder of the tree's own handler; the list's holder serves
  // only a tree without one.
  const TVXBaseHolder* words = DataSource.IndexPai ? DataSource.IndexPai->Holder() : list.Holder();
  return list.LoadedIndexData(
      [&](const TIndexTypeVisitor& visit) {
        DataSource.Traverse([&](anything_ptr& item) {
          const auto* r = static_cast<const TIndexTypeRec*>(item->this_);
          if (r && r->w) visit(words->WordText(r->w), r->freq, r->n_texts);
        });
      },
      AClusterSettings);
}

std::vector<std::int32_t> TextNumbersOfWord(TIndexHandler& index, const std::u16string& word) {
  std::vector<std::int32_t> texts;
  const std::uint32_t type = index.WordNumberFromWord(Utf16ToUtf8(word));
  if (type == 0xFFFFFFFFu) return texts;
  const TIndexTypeRec* rec = index.PointerFromWordType(type & 0x0FFFFFFFu);
  if (!rec) return texts;
  // A damaged chain cannot hold more links than the token file has tokens.
  std::int64_t steps = index.CurrentTokenIndexSize();
  // A negative place ends the chain. Places 4, 9, -1 give two entries, with the same text number
  // twice if both tokens are in one text.
  for (std::int32_t p = rec->first_token_place; p >= 0 && steps-- > 0;) {
    const TTokensFileRec t = index.IndexTokenRecFromN(p);
    texts.push_back(t.file_number);
    p = t.next_known_token;
  }
  return texts;
}

void CheckLemmasForConsistency(TVXVocabroll& list, const std::string& anIndexName) {
  TIndexHandler* index = list.Document() ? list.Document()->WordIndex : nullptr;
  // Declared before the handler so that it is destroyed after it: the handler keeps a pointer to
  // this holder and frees its words through it.
  TVXBaseHolder own_holder;
  std::unique_ptr<TIndexHandler> opened;
  if (!index) {
    own_holder.SetLCID(list.Holder()->LCID());
    own_holder.SetCodePage(list.Holder()->CodePage());
    bool loaded = false;
    try {
      opened = std::make_unique<TIndexHandler>(&own_holder, nullptr, anIndexName, ifomReadOnly);
      loaded = opened->Ok() && opened->LoadedTheFiles();
    } catch (const EIndexError&) {
      loaded = false;  // an index that cannot be read leaves the list as it is
    } catch (const EStreamError&) {
      loaded = false;
    }
    if (!loaded) return;
    index = opened.get();
  }
  // A token file that fails while its chains are walked raises its error to the caller.
  list.CheckLemmasForConsistency([index](const std::u16string& w) { return TextNumbersOfWord(*index, w); });
}

void CopyLemmasToIndex(TVXVocabroll& list, TIndexHandler& anIndex) {
  TIndexExtrasLink link;
  link.AddHeadWordToExtras = [&anIndex](bool unicode, const void* w, int total) {
    return anIndex.AddHeadWordToExtras(unicode, w, total);
  };
  link.AddVariantToExtras = [&anIndex](bool unicode, const void* w, int head, int freq) {
    return anIndex.AddVariantToExtras(unicode, w, head, freq);
  };
  list.CopyLemmasToIndex(link);
}

}  // namespace vx
