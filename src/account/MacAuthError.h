#pragma once

// Errors of the account operations. MacAuthError carries the fixed user-facing
// texts; SystemError stands for a failure below the account logic (transport,
// malformed data) whose description is fixed per kind and never carries a URL,
// token or body. AccountError is either, and is what operations return.

#include <QString>

#include <variant>

namespace corvandle::account {

class MacAuthError {
public:
    enum class Kind {
        networkFailure,
        challengeUnsupported,
        serverError,
        invalidCredentials,
        missingEmailOrPassword,
        cancelled,
        notSignedIn,
    };

    static MacAuthError networkFailure(QString text) { return {Kind::networkFailure, std::move(text)}; }
    static MacAuthError challengeUnsupported(QString name) { return {Kind::challengeUnsupported, std::move(name)}; }
    static MacAuthError serverError(QString text) { return {Kind::serverError, std::move(text)}; }
    static MacAuthError invalidCredentials() { return {Kind::invalidCredentials, {}}; }
    static MacAuthError missingEmailOrPassword() { return {Kind::missingEmailOrPassword, {}}; }
    static MacAuthError cancelled() { return {Kind::cancelled, {}}; }
    static MacAuthError notSignedIn() { return {Kind::notSignedIn, {}}; }

    Kind kind() const { return m_kind; }
    // The carried text: message, or the challenge's name; empty for the others.
    const QString& text() const { return m_text; }
    // The text the interface shows; empty for `cancelled`, which is never shown.
    QString description() const;

    friend bool operator==(const MacAuthError&, const MacAuthError&) = default;

private:
    MacAuthError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

struct SystemError {
    QString description;

    // The fixed texts shown for a reply or stored item that does not decode.
    static SystemError missingData();  // a required value is absent or null
    static SystemError wrongFormat();  // not JSON, or a value of the wrong type
    friend bool operator==(const SystemError&, const SystemError&) = default;
};

class AccountError {
public:
    AccountError(MacAuthError error) : m_error(std::move(error)) {}
    AccountError(SystemError error) : m_error(std::move(error)) {}

    // The text that goes to `lastError`.
    QString localizedDescription() const;
    const MacAuthError* authError() const { return std::get_if<MacAuthError>(&m_error); }
    bool is(MacAuthError::Kind kind) const { return authError() && authError()->kind() == kind; }
    bool isCancelled() const { return is(MacAuthError::Kind::cancelled); }

    friend bool operator==(const AccountError&, const AccountError&) = default;

private:
    std::variant<MacAuthError, SystemError> m_error;
};

} // namespace corvandle::account
