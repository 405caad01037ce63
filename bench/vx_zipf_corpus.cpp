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

int main(int argc, char** argv) {
  vxbench::TZipfCorpusParams p;
  std::string folder;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--tokens") p.tokens = std::strtoull(value(), nullptr, 10);
    else if (a == "--types") p.types = std::uint32_t(std::strtoul(value(), nullptr, 10));
    else if (a == "--seed") p.seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--exponent") p.exponent = std::strtod(value(), nullptr);
    else if (a == "--text-tokens") p.text_tokens = std::uint32_t(std::strtoul(value(), nullptr, 10));
    else if (a == "--force") force = true;
    else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
    else {
      std::fprintf(stderr, "usage: vx_zipf_corpus FOLDER [--tokens N] [--types N] [--seed N] [--exponent X] "
                           "[--text-tokens N] [--force]\n");
      return 2;
    }
  }
  if (folder.empty() || p.tokens == 0 || p.types == 0 || p.text_tokens == 0) {
    std::fprintf(stderr, "usage: vx_zipf_corpus FOLDER [options]\n");
    return 2;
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
