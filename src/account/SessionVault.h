#pragma once

// Where the signed-in session survives restarts: one secret item per store,
// identified by service "com.quenlarvane.app.mac.auth" and account
// "cognito-session", holding the session's JSON.
//
// There are two stores: the current one ("data-protection") and an older one
// ("legacy"), from which the restore moves an item that an earlier installation
// left there. A store that an implementation does not have reads as empty,
// refuses writes and ignores erases.
//
// Implementations: SecretServiceVault (libsecret), which has the current store
// only. Called from the main thread, which never waits on the store: a read
// answers as a task that resumes on the main thread (at once when the answer
// is at hand). Reads never ask the user anything: a locked, absent or
// unreadable item reads as none, and so does a store that does not answer
// within the implementation's deadline. write() replaces the item in place, so
// a write that fails leaves the previous item untouched.

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

namespace corvandle::account {

class SessionVault {
public:
    enum class Store { DataProtection, Legacy };
    enum class WriteStatus {
        Accepted, // written, or queued to be written in call order (a queued
                  // write is dropped if the store turns out to be unreachable)
        Refused,  // this store cannot take the item (the implementation lacks it)
    };

    virtual ~SessionVault() = default;

    virtual QCoro::Task<std::optional<QByteArray>> read(Store store) = 0;
    virtual WriteStatus write(Store store, const QByteArray& data) = 0;
    virtual void erase(Store store) = 0;
};

inline constexpr const char* kSessionItemService = "com.quenlarvane.app.mac.auth";
inline constexpr const char* kSessionItemAccount = "cognito-session";

} // namespace corvandle::account
