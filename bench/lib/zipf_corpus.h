// A synthetic corpus for the benchmark: running words drawn from a Zipf distribution over a
// fixed number of word types, with a fixed seed, written as plain UTF-8 texts with sentence
// and paragraph ends. The same parameters always give byte-identical texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxbench {

// xoshiro256** seeded through splitmix64: fast, and the same sequence on every platform.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed);
  std::uint64_t Next();
  // A value in [0, n), n > 0 (multiply-shift, no division).
  std::uint32_t Below(std::uint32_t n) { return std::uint32_t(((Next() >> 32) * std::uint64_t(n)) >> 32); }

 private:
  std::uint64_t s_[4];
};

// Draws ranks 0..types-1 with probability proportional to 1 / (rank + 1)^exponent, by the
// alias method (one random number per draw).
class TZipfSampler {
 public:
  TZipfSampler(std::uint32_t types, double exponent);
  std::uint32_t Draw(TRandom& rng) const;
  std::uint32_t Types() const { return std::uint32_t(alias_.size()); }
  // The probability of one rank (for tests and the corpus notes).
  double Probability(std::uint32_t rank) const { return prob_[rank]; }

 private:
  std::vector<std::uint32_t> threshold_;  // keep the drawn column when the low 32 bits are below
  std::vector<std::uint32_t> alias_;
  std::vector<double> prob_;
};

// The word form of a rank: its bijective base-26 numeral in the letters a to z, so rank 0 is
// "a", 25 "z", 26 "aa"; every form is a different run of letters only, and frequent words
// are short.
std::string WordForm(std::uint32_t rank);

struct TZipfCorpusParams {
  std::uint64_t tokens = 50'000'000;
  std::uint32_t types = 200'000;
  double exponent = 1.0;
  std::uint64_t seed = 20240517;
  std::uint32_t text_tokens = 2000;  // a text ends at the first sentence end at or after this
  std::uint32_t min_sentence = 4;    // sentence lengths are drawn uniformly in this range
  std::uint32_t max_sentence = 30;
  std::uint32_t sentences_per_paragraph = 6;
};

// One stamp line naming the parameters; a folder whose stamp matches needs no new texts.
std::string CorpusStamp(const TZipfCorpusParams& p);

// Makes the text number `text` (from 0) of the corpus from the generator state; appends it to
// out and returns the number of running words written. Used by GenerateZipfCorpus and tests.
class TZipfTextWriter {
 public:
  explicit TZipfTextWriter(const TZipfCorpusParams& p);
  // Appends the next text (at most `remaining` words) to out; returns the words written.
  std::uint64_t NextText(std::uint64_t remaining, std::string& out);

 private:
  TZipfCorpusParams p_;
  TZipfSampler sampler_;
  TRandom rng_;
  std::vector<std::string> forms_;
};

struct TZipfCorpusResult {
  std::uint64_t tokens = 0;
  std::uint64_t texts = 0;
  std::uint64_t bytes = 0;
};

// Writes the corpus into folder/texts/ (files z00000.txt, z00001.txt, ...) and the stamp into
// folder/corpus.stamp last, so an interrupted run is not taken as complete. Texts of an earlier
// corpus in the folder are removed first. Throws std::runtime_error on a write failure.
TZipfCorpusResult GenerateZipfCorpus(const TZipfCorpusParams& p, const std::string& folder);

// True when folder/corpus.stamp holds the stamp of p.
bool CorpusIsCurrent(const TZipfCorpusParams& p, const std::string& folder);

}  // namespace vxbench
