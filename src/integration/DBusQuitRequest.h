#pragma once

#include <QCoroTask>
#include <QDBusConnection>

#include <chrono>

namespace corvandle::integration {

enum class QuitRequestOutcome {
    Received,        // the other instance took the request (it quits on its own time)
    NoOtherInstance, // nobody else owns the instance's bus name
    Failed,          // the bus or the call failed
};

// Asks the running instance of the program, the owner of the instance's bus
// name, to quit, unless that owner is this connection (the asking instance
// never asks itself). Waits without blocking for the request to be received,
// at most `timeout`, never for the instance to end; nothing is ever killed.
QCoro::Task<QuitRequestOutcome> askRunningInstanceToQuit(
    QDBusConnection connection = QDBusConnection::sessionBus(),
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace corvandle::integration
