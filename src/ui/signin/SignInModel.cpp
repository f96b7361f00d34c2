/*
 * Keeps one view's typed sign-in fields and a copy of the account service's state. It also turns
 * each sign-in action into a main-thread task posted through the scheduler. refresh runs at
 * construction and on every coordinator changed signal. The actions only start work on the account
 * service, and their outcome comes back through refresh.
 */
#include "SignInModel.h"

#include "app/CorvandleMacCoordinator.h"
#include "app/MainThreadScheduler.h"
#include "common/Publish.h"

namespace corvandle::ui {

SignInModel::SignInModel(app::CorvandleMacCoordinator& coordinator, app::MainThreadScheduler& scheduler,
                         QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_scheduler(scheduler)
{
    connect(&coordinator, &app::CorvandleMacCoordinator::changed, this, &SignInModel::refresh);
    refresh();
}

void SignInModel::refresh()
{
    const account::MacAccountAuthService& account = m_coordinator.authService();
    const bool signedIn = account.isSignedIn();
    // The password is cleared only on the step from signed out to signed in. The check reads
    // m_isSignedIn before it is updated below, so moving it after that publish would never see the
    // step.
    if (signedIn && !m_isSignedIn)
        setPassword(QString());
    publish(this, m_isSignedIn, signedIn, &SignInModel::isSignedInChanged);
    publish(this, m_isBusy, account.isBusy(), &SignInModel::isBusyChanged);
    publish(this, m_errorText, account.lastError().value_or(QString()), &SignInModel::errorTextChanged);
    publish(this, m_isAwaitingBrowser, account.isAwaitingBrowser(), &SignInModel::isAwaitingBrowserChanged);
}

void SignInModel::setEmail(const QString& email)
{
    publish(this, m_email, email, &SignInModel::emailChanged);
}

void SignInModel::setPassword(const QString& password)
{
    publish(this, m_password, password, &SignInModel::passwordChanged);
}

template <class SignIn>
void SignInModel::startUnlessBusy(SignIn signIn)
{
    // This is the first busy check, made when the action is asked for. The posted task checks
    // again, because an earlier task may have started a sign-in in the meantime.
    if (m_coordinator.authService().isBusy())
        return;
    // The task captures signIn by value, so it stays valid after this call returns. It fetches the
    // account service again when it runs.
    m_scheduler.post(this, [this, signIn] {
        account::MacAccountAuthService& account = m_coordinator.authService();
        if (!account.isBusy())
            signIn(account);
    });
}

void SignInModel::signInWithApple()
{
    startUnlessBusy([](account::MacAccountAuthService& account) { account.signInWithApple(); });
}

void SignInModel::signInWithGoogle()
{
    startUnlessBusy([](account::MacAccountAuthService& account) { account.signInWithGoogle(); });
}

void SignInModel::continueWithEmail()
{
    // The fields are read when the task starts, after the key or click was handled.
    startUnlessBusy([this](account::MacAccountAuthService& account) { account.signIn(m_email, m_password); });
}

void SignInModel::cancelBrowserSignIn()
{
    m_coordinator.authService().cancelBrowserSignIn();
}

} // namespace corvandle::ui
