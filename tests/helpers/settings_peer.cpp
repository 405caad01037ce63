// A second program of the suite for the settings-store tests. It joins the store of
// $VX_SUITE_HOME and then, by its first argument:
//   dump <file>             writes the four settings records, one after the other, to file
//   load <file>             replaces the four records with the bytes of file (same order)
//   hammer <name> <count>   writes count values of its own and adds 1 to a shared counter
//                           count times
// Exit code 0 on success.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tarnbuf.h"

using namespace vx;

namespace {
constexpr std::size_t kAll = sizeof(TTextsett_rec32) + sizeof(TVocabroll_index_settings_rec) +
                             sizeof(TBraidletSettings) + sizeof(TBraidletMutualChecks);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int errors = 0;
  SetTarnbufErrorHook([&](const std::string& m) {
    std::fprintf(stderr, "settings_peer: %s\n", m.c_str());
    ++errors;
  });
  if (!SetupTarnbufSharing()) return 3;
  std::string cmd = argv[1];
  if (cmd == "dump" && argc == 3) {
    std::vector<char> out;
    auto add = [&](const auto& rec) {
      const char* p = reinterpret_cast<const char*>(&rec);
      out.insert(out.end(), p, p + sizeof rec);
    };
    add(GetTextSettings());
    add(GetVocabrollIndexSettings());
    add(GetBraidletSettings());
    add(GetBraidletMutualChecks());
    std::ofstream f(argv[2], std::ios::binary);
    f.write(out.data(), std::streamsize(out.size()));
    return f ? (errors ? 4 : 0) : 5;
  }
  if (cmd == "load" && argc == 3) {
    std::ifstream f(argv[2], std::ios::binary);
    std::vector<char> in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (in.size() != kAll) return 6;
    std::size_t at = 0;
    auto take = [&](auto& rec) {
      std::memcpy(&rec, in.data() + at, sizeof rec);
      at += sizeof rec;
    };
    TTextsett_rec32 t;
    TVocabroll_index_settings_rec i;
    TBraidletSettings b;
    TBraidletMutualChecks m;
    take(t);
    take(i);
    take(b);
    take(m);
    SetTextSettings(t);
    SetVocabrollIndexSettings(i);
    SetBraidletSettings(b);
    SetBraidletMutualChecks(m);
    return errors ? 4 : 0;
  }
  if (cmd == "hammer" && argc == 4) {
    std::string name = argv[2];
    int count = std::atoi(argv[3]);
    for (int k = 0; k < count; ++k) {
      TarnbufSetInt("hammer_" + name, 0, k, k * 7 + 1);
      TarnbufAddInt("hammer_counter", 0, 0, 1);
    }
    return errors ? 4 : 0;
  }
  return 2;
}
