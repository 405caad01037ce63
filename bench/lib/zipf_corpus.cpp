/*
 * Turns a seed and a Zipf exponent into text files of made-up words, and records the parameters in
 * a stamp so that a later run can tell whether the files still fit. GenerateZipfCorpus asks one
 * TZipfTextWriter for text after text; the writer takes sentence lengths and word ranks from a
 * single random stream and looks the ranks up in a table of word forms. Because that stream is
 * shared, the order and number of draws determine every later text.
 */
#include "lib/zipf_corpus.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vxbench {

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

TRandom::TRandom(std::uint64_t seed) {
  // Each call moves the local seed on, so the four words differ and the state cannot be all zero,
  // from which Next would return only zeros.
  for (auto& s : s_) s = splitmix64(seed);
}

std::uint64_t TRandom::Next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

TZipfSampler::TZipfSampler(std::uint32_t types, double exponent) : threshold_(types), alias_(types), prob_(types) {
  if (types == 0) throw std::invalid_argument("a Zipf distribution needs at least one type");
  double total = 0;
  for (std::uint32_t r = 0; r < types; ++r) total += prob_[r] = std::pow(double(r) + 1.0, -exponent);
  for (auto& p : prob_) p /= total;
  // Vose's alias method on the probabilities scaled to a mean of 1.
  std::vector<double> q(types);
  std::vector<std::uint32_t> small, large;
  for (std::uint32_t r = 0; r < types; ++r) {
    q[r] = prob_[r] * types;
    (q[r] < 1.0 ? small : large).push_back(r);
  }
  constexpr double k32 = 4294967296.0;
  auto set_full = [&](std::uint32_t r) {
    // With the alias pointing to itself, a draw whose low bits equal 0xFFFFFFFF, and so fail the
    // strict comparison in Draw, still gives r.
    threshold_[r] = 0xFFFFFFFFu;
    alias_[r] = r;
  };
  while (!small.empty() && !large.empty()) {
    std::uint32_t s = small.back(), l = large.back();
    small.pop_back();
    // A share of 0.5 becomes 2147483648. The cap keeps a share that rounds up to 2^32 within 32
    // bits.
    threshold_[s] = std::uint32_t(std::min(q[s] * k32, k32 - 1));
    alias_[s] = l;
    // The large column fills the rest of column s, so it loses that much: 1.75 filling a column of
    // 0.5 leaves 1.25 and stays large.
    q[l] -= 1.0 - q[s];
    if (q[l] < 1.0) {
      large.pop_back();
      small.push_back(l);
    }
  }
  for (auto r : large) set_full(r);
  for (auto r : small) set_full(r);  // rounding leftovers
}

std::uint32_t TZipfSampler::Draw(TRandom& rng) const {
  const std::uint64_t x = rng.Next();
  // The high half picks the column and the low half decides between it and its alias, so one
  // number serves both choices.
  const std::uint32_t col = std::uint32_t(((x >> 32) * std::uint64_t(alias_.size())) >> 32);
  return std::uint32_t(x) < threshold_[col] ? col : alias_[col];
}

std::string WordForm(std::uint32_t rank) {
  char buf[8];
  int n = 0;
  // Widened before adding 1, so the largest rank does not wrap to 0; it needs seven letters, which
  // fit buf.
  std::uint64_t v = std::uint64_t(rank) + 1;
  while (v > 0) {
    // Digits run from 1 to 26, hence the decrement: rank 27 gives v = 28, then 'b', then 'a',
    // reversed to "ab".
    --v;
    buf[n++] = char('a' + v % 26);
    v /= 26;
  }
  std::string w(buf, std::size_t(n));
  std::reverse(w.begin(), w.end());
  return w;
}

std::string CorpusStamp(const TZipfCorpusParams& p) {
  std::ostringstream s;
  // CorpusIsCurrent compares this whole line, so changing its wording makes existing corpora count
  // as outdated.
  s << "zipf tokens=" << p.tokens << " types=" << p.types << " exponent=" << p.exponent << " seed=" << p.seed
    << " text_tokens=" << p.text_tokens << " sentence=" << p.min_sentence << ".." << p.max_sentence
    << " paragraph=" << p.sentences_per_paragraph << " format=1";
  return s.str();
}

TZipfTextWriter::TZipfTextWriter(const TZipfCorpusParams& p)
    : p_(p), sampler_(p.types, p.exponent), rng_(p.seed), forms_(p.types) {
  if (p.min_sentence == 0 || p.max_sentence < p.min_sentence)
    throw std::invalid_argument("sentence lengths must satisfy 1 <= min <= max");
  for (std::uint32_t r = 0; r < p.types; ++r) forms_[r] = WordForm(r);
}

std::uint64_t TZipfTextWriter::NextText(std::uint64_t remaining, std::string& out) {
  std::uint64_t words = 0;
  std::uint32_t sentences = 0;
  const std::uint32_t spread = p_.max_sentence - p_.min_sentence + 1;
  while (words < remaining && words < p_.text_tokens) {
    std::uint64_t len = p_.min_sentence + rng_.Below(spread);
    // Cuts the last sentence so that the corpus ends on the exact token count, even below
    // min_sentence.
    if (len > remaining - words) len = remaining - words;
    if (sentences > 0)
      out += (p_.sentences_per_paragraph && sentences % p_.sentences_per_paragraph == 0) ? "\n\n" : " ";
    for (std::uint64_t i = 0; i < len; ++i) {
      if (i) out += ' ';
      out += forms_[sampler_.Draw(rng_)];
    }
    out += '.';
    words += len;
    ++sentences;
  }
  if (words) out += '\n';
  return words;
}

namespace {
void write_whole(const std::string& name, const std::string& data) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + name + ": " + std::strerror(errno));
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // Saved first because close may overwrite errno.
      int e = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + name + ": " + std::strerror(e));
    }
    p += w;
    left -= std::size_t(w);
  }
  if (::close(fd) != 0) throw std::runtime_error("cannot close " + name + ": " + std::strerror(errno));
}
}  // namespace

bool CorpusIsCurrent(const TZipfCorpusParams& p, const std::string& folder) {
  std::ifstream in(folder + "/corpus.stamp");
  std::string line;
  return in && std::getline(in, line) && line == CorpusStamp(p);
}

TZipfCorpusResult GenerateZipfCorpus(const TZipfCorpusParams& p, const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  // Removed before the texts are touched, so a failure further on leaves no stamp vouching for a
  // partial corpus.
  fs::remove(fs::path(folder) / "corpus.stamp");
  const fs::path texts = fs::path(folder) / "texts";
  fs::remove_all(texts);
  fs::create_directories(texts);
  TZipfTextWriter writer(p);
  TZipfCorpusResult res;
  std::string buf;
  buf.reserve(std::size_t(p.text_tokens) * 12 + 4096);
  char name[32];
  while (res.tokens < p.tokens) {
    buf.clear();
    res.tokens += writer.NextText(p.tokens - res.tokens, buf);
    std::snprintf(name, sizeof name, "z%05llu.txt", static_cast<unsigned long long>(res.texts));
    write_whole((texts / name).string(), buf);
    res.bytes += buf.size();
    ++res.texts;
  }
  write_whole((fs::path(folder) / "corpus.stamp").string(), CorpusStamp(p) + "\n");
  return res;
}

}  // namespace vxbench
