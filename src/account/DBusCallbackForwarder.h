#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <chrono>

namespace corvandle::account {

enum class CallbackForwarding {
    Delivered,     // the running instance received the URL
    NoInstance,    // nobody listens: the URL is dropped
    Failed,        // the bus or the call failed
};

// The browser-started program's end: hands a callback URL to the running
// instance and waits for it to be received. Blocks the calling thread for at most
// `timeout`; meant for a short-lived process with nothing else to do.
CallbackForwarding forwardSignInCallback(const QUrl& callbackUrl,
                                         QDBusConnection connection = QDBusConnection::sessionBus(),
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace corvandle::account
