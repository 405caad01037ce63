// What the settings store reports (a refused or damaged database, a setting that could not be
// stored or read), brought to the main window so that the user hears of it. The store reports
// through its error hook, on whatever thread touched it and while it holds its lock: the
// messages are handed on to the GUI thread, queued.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace vx {

// Start-up, before the store is bound: every message is kept (and written to stderr) until a
// window takes the messages over.
void KeepStoreMessages();

// From now on every message reaches show on the GUI thread, queued to receiver; the kept ones
// first, joined into one message. show gets the message and whether it says that settings are
// not being kept (TarnbufMessageLosesSettings).
using TShowStoreMessage = std::function<void(const std::string& message, bool loses_settings)>;
void SendStoreMessagesTo(QObject* receiver, TShowStoreMessage show);

// The receiver is going: the messages go to stderr again (unless another receiver took them).
void StopStoreMessages(QObject* receiver);

}  // namespace vx
