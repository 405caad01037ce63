#include "ui/store_messages.h"

#include <QMetaObject>
#include <QObject>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/tarnbuf.h"
#include "platform/vx_thread_safety.h"

namespace vx {

namespace {

// The messages kept since start-up, and who receives the messages now. The store calls its hook
// under its own lock; this lock guards what the hook and the GUI thread share.
struct TStoreMessages {
  TMutex mu;
  std::vector<std::string> kept VX_GUARDED_BY(mu);
  QObject* receiver VX_GUARDED_BY(mu) = nullptr;
};

TStoreMessages& State() {
  static TStoreMessages* s = new TStoreMessages;  // never destroyed: the store may report late
  return *s;
}

}  // namespace

void KeepStoreMessages() {
  SetTarnbufErrorHook([](const std::string& message) {
    std::fprintf(stderr, "settings store: %s\n", message.c_str());
    TMutexLock lock(State().mu);
    State().kept.push_back(message);
  });
}

void SendStoreMessagesTo(QObject* receiver, TShowStoreMessage show) {
  auto post = [receiver, show](const std::string& message) {
    const bool loses = TarnbufMessageLosesSettings(message);
    QMetaObject::invokeMethod(
        receiver, [show, message, loses] { show(message, loses); }, Qt::QueuedConnection);
  };
  // The hook is swapped under the store's lock, so no message falls between the kept ones and
  // the new hook.
  SetTarnbufErrorHook(post);
  std::vector<std::string> kept;
  {
    TMutexLock lock(State().mu);
    kept.swap(State().kept);
    State().receiver = receiver;
  }
  if (kept.empty()) return;
  std::string joined;
  bool loses = false;
  for (const std::string& m : kept) {
    joined += (joined.empty() ? "" : "\n") + m;
    loses = loses || TarnbufMessageLosesSettings(m);
  }
  QMetaObject::invokeMethod(
      receiver, [show, joined, loses] { show(joined, loses); }, Qt::QueuedConnection);
}

void StopStoreMessages(QObject* receiver) {
  {
    TMutexLock lock(State().mu);
    if (State().receiver != receiver) return;
    State().receiver = nullptr;
  }
  SetTarnbufErrorHook({});
}

}  // namespace vx
