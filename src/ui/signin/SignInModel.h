#pragma once

// The sign-in controls of a view (the onboarding window's sign-in step, the
// popover's sign-in panel): the two typed fields, the account service's busy
// state, last error and waiting browser sign-in, and the three ways to sign in.
// Each view has its own instance, so each keeps its own typed fields.
//
// Two rules beyond forwarding the clicks:
// - While the account service is busy every sign-in action does nothing,
//   Return in the password field included: a second sign-in overlapping the
//   first could end in a reset that deletes the session the first one saved.
//   The check is made when the action is asked for and again when its task
//   starts (two presses of Return can both be asked for before either runs).
// - Once the user is signed in the password is cleared (the view may live on:
//   after a sign-out anyone at the machine could otherwise sign in again with
//   it). The email stays.
//
// Main thread only. The sign-ins run as main-thread tasks that nobody keeps:
// their outcome shows only through the account service's published state.

#include <QObject>
#include <QString>

namespace corvandle::app {
class CorvandleMacCoordinator;
class MainThreadScheduler;
} // namespace corvandle::app

namespace corvandle::ui {

class SignInModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    // The account service's last error as it stands; empty: none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // A browser sign-in waits for its callback and can be cancelled.
    Q_PROPERTY(bool isAwaitingBrowser READ isAwaitingBrowser NOTIFY isAwaitingBrowserChanged)

public:
    SignInModel(app::CorvandleMacCoordinator& coordinator, app::MainThreadScheduler& scheduler,
                QObject* parent = nullptr);

    const QString& email() const { return m_email; }
    void setEmail(const QString& email);
    const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    bool isSignedIn() const { return m_isSignedIn; }
    bool isBusy() const { return m_isBusy; }
    const QString& errorText() const { return m_errorText; }
    bool isAwaitingBrowser() const { return m_isAwaitingBrowser; }

    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void signInWithGoogle();
    // The Continue button, and Return in the password field: the email
    // sign-in with the fields as typed when its task starts.
    Q_INVOKABLE void continueWithEmail();
    Q_INVOKABLE void cancelBrowserSignIn();

signals:
    void emailChanged();
    void passwordChanged();
    void isSignedInChanged();
    void isBusyChanged();
    void errorTextChanged();
    void isAwaitingBrowserChanged();

private:
    void refresh();
    // Posts `signIn` as a task, unless the account service is busy now or
    // when the task starts.
    template <class SignIn>
    void startUnlessBusy(SignIn signIn);

    app::CorvandleMacCoordinator& m_coordinator;
    app::MainThreadScheduler& m_scheduler;
    QString m_email;
    QString m_password;
    bool m_isSignedIn = false;
    bool m_isBusy = false;
    QString m_errorText;
    bool m_isAwaitingBrowser = false;
};

} // namespace corvandle::ui
