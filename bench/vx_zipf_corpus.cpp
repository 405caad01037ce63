// Writes the synthetic Zipf corpus of the benchmark into a folder (texts/ and corpus.stamp).
// Usage: vx_zipf_corpus FOLDER [--tokens N] [--types N] [--seed N] [--exponent X]
//        [--text-tokens N] [--force]
// Does nothing when the folder already holds the corpus of the same parameters.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "lib/zipf_corpus.h"
#include "shell/tool_options.h"

namespace {
const char kUsage[] =
    "usage: vx_zipf_corpus FOLDER [--tokens N] [--types N] [--seed N] [--exponent X] [--text-tokens N] [--force]\n";
}  // namespace

int main(int argc, char** argv) {
  vxbench::TZipfCorpusParams p;
  std::string folder;
  bool force = false;
  try {
    vx::TToolArgs args(argc, argv);
    while (args.Next()) {
      // A word index holds fewer than 2^31 tokens and type numbers of 28 bits.
      if (args.Is("--tokens")) p.tokens = std::uint64_t(args.Whole<std::int64_t>(1, 2147483646));
      else if (args.Is("--types")) p.types = args.Whole<std::uint32_t>(1, 1 << 28);
      else if (args.Is("--seed")) p.seed = args.Unsigned(UINT64_MAX);
      else if (args.Is("--exponent")) p.exponent = args.Real(0.0, 10.0);
      else if (args.Is("--text-tokens")) p.text_tokens = args.Whole<std::uint32_t>(1, 100'000'000);
      else if (args.Is("--force")) force = true;
      else if (!args.Arg().empty() && args.Arg()[0] != '-' && folder.empty()) folder = args.Arg();
      else throw vx::EToolUsageError("unknown argument " + args.Arg());
    }
    if (folder.empty()) throw vx::EToolUsageError("no folder named");
  } catch (const vx::EToolUsageError& e) {
    return vx::ReportUsageError("vx_zipf_corpus", e, kUsage);
  }
  try {
    if (!force && vxbench::CorpusIsCurrent(p, folder)) {
      std::printf("%s: up to date (%s)\n", folder.c_str(), vxbench::CorpusStamp(p).c_str());
      return 0;
    }
    auto t0 = std::chrono::steady_clock::now();
    auto r = vxbench::GenerateZipfCorpus(p, folder);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %llu words in %llu texts, %.1f MB, %.2f s\n", folder.c_str(),
                static_cast<unsigned long long>(r.tokens), static_cast<unsigned long long>(r.texts),
                double(r.bytes) / 1e6, s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vx_zipf_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
