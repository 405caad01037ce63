// A stand-in suite controller for the link tests. It joins the settings store of
// $VX_SUITE_HOME, takes the controller lock, registers its window as tool 16, reports itself
// initialised and then records every message it gets, one line each, in the record file:
//   ready <window id>
//   msg <message> <wparam> <lparam>        (numbers in decimal)
//   refused <reason>
// Options: --reply CODE   answer each command 4601 with command CODE to the sender's window
//          --lifetime S   end after S seconds (default 60); SIGTERM ends it at once
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>

#include "platform/tarnbuf.h"
#include "shell/vendra_minimal.h"

using namespace vx;

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* rec = std::fopen(argv[1], "a");
  if (!rec) return 2;
  long reply = -1;
  long lifetime = 60;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--reply") == 0) reply = std::strtol(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--lifetime") == 0) lifetime = std::strtol(argv[i + 1], nullptr, 10);
  }
  std::signal(SIGTERM, on_term);
  current_tool_var = kToolController;
  SetTarnbufErrorHook([&](const std::string& m) {
    std::fprintf(rec, "error %s\n", m.c_str());
    std::fflush(rec);
  });
  SetupTarnbufSharing();
  TControllerLock lock;
  if (!lock.Acquire()) return 3;
  TSuiteEndpoint ep;
  std::string why;
  if (!ep.Open(kMainWindowSlot, &why)) {
    std::fprintf(rec, "error %s\n", why.c_str());
    return 4;
  }
  global_own_HWnd = ep.id();
  RegisterMainWindow();
  // The record line comes first: a tool that sees the controller initialised may read it at once.
  std::fprintf(rec, "ready %llu\n", (unsigned long long)ep.id());
  std::fflush(rec);
  SetVShellInitialised(true);

  std::time_t end = std::time(nullptr) + lifetime;
  while (!g_stop && std::time(nullptr) < end) {
    pollfd p{ep.fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    for (;;) {
      TSuiteMessage m;
      auto status = ep.Receive(m, &why);
      if (status == TSuiteEndpoint::ReceiveStatus::Nothing) break;
      if (status == TSuiteEndpoint::ReceiveStatus::Refused) {
        std::fprintf(rec, "refused %s\n", why.c_str());
      } else {
        std::fprintf(rec, "msg %u %u %llu\n", m.message, m.wparam, (unsigned long long)m.lparam);
        if (reply >= 0 && m.message == kMsgCommand && (m.wparam & 0xFFFF) == cmd::WindowUp)
          PostSuiteMessage(m.lparam, {kMsgCommand, MakeCommandWord(std::uint16_t(reply), kToolController), ep.id()});
      }
      std::fflush(rec);
    }
  }
  SetVShellInitialised(false);
  std::fclose(rec);
  return 0;
}
