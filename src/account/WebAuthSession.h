#pragma once

#include "account/BrowserOpener.h"
#include "common/Expected.h"
#include "common/Lifetime.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace corvandle::account {

// How a browser sign-in ended without a callback.
enum class WebAuthEnding {
    Cancelled,   // cancel(), the time limit, or a newer session replaced it
    StartFailed, // the browser could not be asked to show the page (also when that is known only later)
};

using WebAuthResult = Expected<QUrl, WebAuthEnding>;

// One browser sign-in at a time: opens the provider's page in the browser and
// waits for the page to redirect to the application's callback scheme, which
// reaches this process through deliverCallback(). The desktop gives no signal
// when the user closes the tab, so an unanswered session ends as Cancelled after
// the time limit, or at once through cancel(). The session waits from the moment
// the page is asked for; a browser that then answers that it could not show the
// page ends it as StartFailed, unless it has ended otherwise already.
//
// Main thread only. A waiting run() is resumed exactly once, from the event loop
// (never inside deliverCallback() or cancel(), whose callers carry on first).
// Destroying this object while a run() waits ends that run as Cancelled, also
// from the event loop: its caller (usually the owner, going away too) must then
// check that it still exists before it carries on. A finished run() touches
// nothing of this object after it resumes.
class WebAuthSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pending READ isPending NOTIFY pendingChanged)

public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::minutes(10);

    explicit WebAuthSession(BrowserOpener& browser,
                            std::chrono::milliseconds timeLimit = kDefaultTimeLimit,
                            QObject* parent = nullptr);
    ~WebAuthSession() override;

    // `callbackScheme` without "://". Returns the callback URL the page redirected to.
    // Starting while another session waits ends the earlier one as Cancelled.
    QCoro::Task<WebAuthResult> run(QUrl url, QString callbackScheme);

    // Hands a callback URL to the waiting session when its scheme matches; returns
    // whether it was taken. Anything else is dropped.
    bool deliverCallback(const QUrl& callbackUrl);

    // Ends a waiting session as Cancelled; does nothing when none waits.
    void cancel();

    bool isPending() const;

signals:
    void pendingChanged();

private:
    void finish(WebAuthResult result);
    // Ends the session `waiter` as StartFailed if the browser answers that it
    // showed no page while that session still waits.
    QCoro::Task<> endIfNotShown(PendingResult<bool> shown, PendingResult<WebAuthResult> waiter);

    Lifetime m_lifetime;
    BrowserOpener& m_browser;
    // Precise: a coarse timer may fire up to 5 % early (30 s of 10 minutes).
    QTimer m_limit;
    QString m_scheme;
    std::optional<PendingResult<WebAuthResult>> m_waiter; // set exactly while a session waits
};

} // namespace corvandle::account
