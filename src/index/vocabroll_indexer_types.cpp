// The type file (".types") and the markup sections file (".markup").
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <random>

#include "framework/vx_base_holder.h"
#include "index/section_starts.h"
#include "index/vocabroll_indexer.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"

namespace vx {

const TMyStreamableStringlist& StandardWordIndexHeadings() {
  static const TMyStreamableStringlist h{"N", "Word", "Freq.", "Texts", "First", "Last"};
  return h;
}

TTypeFileStream::TTypeFileStream(TVXBaseHolder* AVXHolder, const std::string& FileName, unsigned Mode)
    : TIndexFileStream(AVXHolder, FileName, Mode) {
  if (Mode == kIndexModeCreate) fGridHeadings.Assign(StandardWordIndexHeadings());
}

TIndexTypeRec* TTypeFileStream::read_one(TStream& src, int n, std::int64_t file_size) {
  std::int64_t slot = kIndexHeaderSize + 4 * std::int64_t(n);
  src.SetPosition(slot);
  std::int32_t pos = 0;
  if (src.Read(&pos, 4) != 4) throw EStreamError("type file offset table is short: " + Name());
  // The records lie in ascending type number: each ends where the next begins (the last one
  // before the headings, inside the file).
  std::int64_t limit = file_size;
  if (n + 1 < fTypeEntries) {
    std::int32_t next = 0;
    if (src.Read(&next, 4) != 4) throw EStreamError("type file offset table is short: " + Name());
    if (next <= pos) throw EStreamError("type records out of order: " + Name());
    limit = std::min<std::int64_t>(limit, next);
  }
  const std::size_t width = fcheck.Field8() == 0 ? kOldTypeRecStoredSize : kTypeRecStoredSize;
  std::int64_t table_end = kIndexHeaderSize + 4 * std::int64_t(fTypeEntries);
  if (pos < table_end || std::int64_t(pos) + std::int64_t(width) > limit)
    throw EStreamError("type record outside the file: " + Name());
  src.SetPosition(pos);
  auto* rec = new TIndexTypeRec{};
  if (src.Read(rec, width) != width) {
    delete rec;
    throw EStreamError("type record is short: " + Name());
  }
  if (rec->word_type_num != std::uint32_t(n)) {
    delete rec;
    return nullptr;
  }
  try {
    rec->w = VXHolder->ReadWord(src);
  } catch (...) {
    delete rec;
    throw;
  }
  if (src.Position() > limit) {
    VXHolder->DisposeWord(rec->w);
    delete rec;
    throw EStreamError("type record runs into the next one: " + Name());
  }
  return rec;
}

void TTypeFileStream::ReadTypeRec(int n, TIndexTypeRec& rec) {
  std::memset(&rec, 0, sizeof rec);
  if (n < 0 || (fTypeEntries > 0 && n >= fTypeEntries)) return;
  try {
    std::unique_ptr<TIndexTypeRec> r(read_one(*this, n, Size()));
    if (r) rec = *r;
  } catch (const EStreamError&) {
    std::memset(&rec, 0, sizeof rec);
  }
}

bool TTypeFileStream::ReadAllData(TIndexFileOpeningMode mode, TTypeIndexTree* ATypeTree, TTokenIndexTree* ATokenTree) {
  if (global_keeping_log) AddToLogFile("reading type file at ReadAllData", true);
  int counter = 0;
  std::mt19937 rng(std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  read_tree_ = nullptr;
  fTypeEntries = ReadNEntries();
  if (fTypeEntries <= 0 || !ATypeTree || !ATokenTree) return false;
  std::int64_t file_size = Size();
  // The offset table must fit in the file before anything is sized by the count.
  if (kIndexHeaderSize + 4 * std::int64_t(fTypeEntries) > file_size) return false;
  // The records are read from an image of the whole file, so that each costs no seek and no
  // buffer refill of the file (a building reads them in a shuffled order).
  TMemoryStream image;
  try {
    image.Data().resize(std::size_t(file_size));
    SetPosition(0);
    ReadBuffer(image.Data().data(), image.Data().size());
  } catch (const EStreamError&) {
    return false;
  }
  ATypeTree->Clear();
  ATokenTree->fTotal_tokens = 0;
  static const TIndexProgressHooks no_hooks;
  const TIndexProgressHooks& hooks = Owner ? Owner->Progress : no_hooks;
  if (Owner && hooks.long_message) hooks.long_message(ResStr("_VXReadingIndex"));
  const bool building = mode == ifomCreateNew || mode == ifomAddTo;
  bool failed = false;
  // Record k, counted; null when the file lies (failed is set) or, opened read-only, when the
  // word is below the minimum frequency of the load.
  auto read_record = [&](int k) -> TIndexTypeRec* {
    TIndexTypeRec* rec = read_one(image, k, file_size);
    if (!rec) {
      failed = true;
      return nullptr;
    }
    ++counter;
    if (counter % 1024 == 0 && Owner && hooks.overall_percent)
      hooks.overall_percent(int(std::lround(counter * 100.0 / fTypeEntries)));
    ATokenTree->fTotal_tokens += rec->freq;
    if (!building && rec->freq < (Owner ? Owner->IndexSettings.min_freq_at_load : 0)) {
      if (VXHolder) VXHolder->DisposeWord(rec->w);
      delete rec;
      return nullptr;
    }
    if (Owner && rec->freq < Owner->least_frequent_entry_showing) Owner->least_frequent_entry_showing = rec->freq;
    return rec;
  };
  std::vector<void*> kept;  // read-only: the records for the type tree
  // After a failure: the records not yet in the tree are freed.
  const auto drop_kept = [&] {
    ATokenTree->fFileReadData = nullptr;
    for (void* r : kept) {
      auto* rec = static_cast<TIndexTypeRec*>(r);
      if (VXHolder) VXHolder->DisposeWord(rec->w);
      delete rec;
    }
  };
  bool result = false;
  try {
    if (building) {
      // Into the token tree, keyed by word, in a shuffled order (the file is in number order),
      // the last record last: where it ends, the headings begin.
      std::vector<int> order(std::size_t(fTypeEntries - 1));
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), rng);
      order.push_back(fTypeEntries - 1);
      for (int k : order) {
        if (failed) break;
        MyYieldProcess();
        if (TIndexTypeRec* rec = read_record(k)) {
          ATokenTree->fFileReadData = rec;
          anything node{rec, nullptr, nullptr};
          ATokenTree->Add_One(node);
        }
      }
      ATokenTree->fFileReadData = nullptr;
    } else {
      // The records come in type-number order, which is the type tree's order, so the tree is
      // made balanced from them at once.
      kept.reserve(std::size_t(fTypeEntries));
      for (int k = 0; k < fTypeEntries && !failed; ++k) {
        MyYieldProcess();
        if (TIndexTypeRec* rec = read_record(k)) kept.push_back(rec);
      }
      if (ATypeTree->AddAscending(kept) != int(kept.size())) failed = true;  // (read_one checks each number)
      kept.clear();
    }
    fGridHeadingsStart = image.Position();
    ATypeTree->fTotal_tokens = ATokenTree->fTotal_tokens;
    if (!failed) {
      fGridHeadings.Clear();
      fNotes.Clear();
      fGridHeadings.LoadFromStream(image);
      fNotes.LoadFromStream(image);
      if (Owner && hooks.clear) hooks.clear();
    }
    result = !failed;
    if (result && !building) {
      read_tree_ = ATypeTree;
      read_generation_ = ATypeTree->Generation();
      read_min_freq_ = Owner ? Owner->IndexSettings.min_freq_at_load : 0;
    }
  } catch (const std::bad_alloc&) {
    drop_kept();
    throw;
  } catch (const std::exception&) {  // a damaged file or tree: not read
    drop_kept();
    result = false;
  }
  return result;
}

bool TTypeFileStream::HoldsTypesAsRead(const TTypeIndexTree& tree, int min_freq) const {
  return read_tree_ == &tree && !tree.Busy() && tree.Generation() == read_generation_ && read_min_freq_ == min_freq;
}

std::int64_t TTypeFileStream::WriteTypeRecAtEnd(const TIndexTypeRec& rec) {
  if (batching_) {
    if (append_pos_ < 0) append_pos_ = Size();
    SetPosition(append_pos_);
  } else {
    Seek(0, SeekOrigin::End);
  }
  std::int64_t p = Position();
  if (p > 0x7FFFFFFF) throw EStreamError("type file beyond 2 GB: " + Name());
  WriteBuffer(&rec, kTypeRecStoredSize);
  VXHolder->WriteWord(*this, rec.w);
  if (Owner && Owner->Progress.overall_percent && fTypeEntries > 0 && rec.word_type_num % 1024 == 0)
    Owner->Progress.overall_percent(int(std::int64_t(rec.word_type_num) * 100 / fTypeEntries));
  if (batching_) {
    append_pos_ = Position();
    if (rec.word_type_num >= batch_offsets_.size()) throw EStreamError("type number outside the table: " + Name());
    batch_offsets_[rec.word_type_num] = std::int32_t(p);
    return p;
  }
  SetPosition(kIndexHeaderSize + 4 * std::int64_t(rec.word_type_num));
  WriteI32(std::int32_t(p));
  return p;
}

bool TTypeFileStream::WriteAllData(TTypeIndexTree* ATree) {
  try {
    if (!WriteNEntries(fTypeEntries)) return false;
    batch_offsets_.assign(std::size_t(std::max(fTypeEntries, 0)), 0);
    if (!batch_offsets_.empty()) WriteBuffer(batch_offsets_.data(), batch_offsets_.size() * 4);
    // The records go one after another; their offsets are entered in the table at the end,
    // which leaves the file as entering each at once would.
    batching_ = true;
    append_pos_ = -1;
    struct Off {
      bool& b;
      ~Off() { b = false; }
    } off{batching_};
    ATree->Traverse([ATree](anything_ptr& item) { ATree->DoInOrderAddingToFile(item); });
    batching_ = false;
    Seek(0, SeekOrigin::End);
    std::int64_t end = Position();
    SetPosition(kIndexHeaderSize);
    if (!batch_offsets_.empty()) WriteBuffer(batch_offsets_.data(), batch_offsets_.size() * 4);
    batch_offsets_.clear();
    SetPosition(end);
    fGridHeadings.SaveToStream(*this);
    fNotes.SaveToStream(*this);
    Flush();
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TTypeFileStream::RewriteTail(const TMyStreamableStringlist& ANotes, const TMyStreamableStringlist& AHeadings) {
  try {
    SetPosition(fGridHeadingsStart);
    AHeadings.SaveToStream(*this);
    ANotes.SaveToStream(*this);
    Flush();
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void TTypeFileStream::Truncate() {
  SetPosition(0);
  SetSize(0);
  Seek(0, SeekOrigin::End);
}

// ---- markup sections --------------------------------------------------------------------------

bool TSectionStartsList::SaveToFile(const std::string& filename) const {
  TMemoryStream m;
  TCheckSignature b = MakeSignatureBlock(kListWordIndex);
  m.WriteBuffer(b.bytes.data(), b.bytes.size());
  m.WriteI32(std::int32_t(items.size()));
  for (const auto& s : items) {
    m.WriteI32(s.file_number);
    m.WriteI32(s.byte_position);
    m.WriteI32(s.token_index);
    m.WriteI32(s.kind);
  }
  m.SaveToFile(filename);
  return true;
}

bool TSectionStartsList::ReadFromFile(const std::string& filename) {
  TFileStream f(filename, fmOpenRead | fmShareDenyNone);
  TCheckSignature b;
  if (f.Read(b.bytes.data(), b.bytes.size()) != b.bytes.size()) return false;
  if (b.Signature() != CurrentSignature(current_tool_var) || DiskFileType(b) != kListWordIndex) return false;
  std::int32_t n = 0;
  if (f.Read(&n, 4) != 4 || n < 0) return false;
  if (std::int64_t(n) * 16 > f.Size() - f.Position()) return false;
  items.reserve(items.size() + std::size_t(n));
  for (std::int32_t i = 0; i < n; ++i) {
    TSectionStart s;
    std::int32_t v[4];
    if (f.Read(v, sizeof v) != sizeof v) return false;
    s.file_number = v[0];
    s.byte_position = v[1];
    s.token_index = v[2];
    s.kind = v[3];
    items.push_back(s);
  }
  return true;
}

}  // namespace vx
