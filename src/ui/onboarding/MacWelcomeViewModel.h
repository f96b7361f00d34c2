#pragma once

// The model of one onboarding page (MacWelcomeView): what its three steps and
// footer show, and what their buttons do. One instance per built window: a new
// window starts again from empty fields with the email form hidden.
//
// Everything is read from the coordinator's services and redrawn on every
// change the coordinator announces. Asynchronous actions (the sign-ins, the
// microphone request, the calendar connection) run as main-thread tasks that
// nobody keeps; their outcome shows only through the services' published state.
//
// Main thread only.

#include "SignInModel.h"

#include <QObject>
#include <QString>

#include <functional>

namespace corvandle::app {
class CorvandleMacCoordinator;
class MainThreadScheduler;
} // namespace corvandle::app

namespace corvandle::ui {

class MacWelcomeViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvandle::ui::SignInModel* signIn READ signIn CONSTANT)
    Q_PROPERTY(bool showEmailForm READ showEmailForm NOTIFY showEmailFormChanged)
    // The signed-in row: the profile's email, else "Signed in".
    Q_PROPERTY(QString signedInText READ signedInText NOTIFY signedInTextChanged)
    // The sign-in error under the controls; empty while signed in.
    Q_PROPERTY(QString signInErrorText READ signInErrorText NOTIFY signInErrorTextChanged)
    Q_PROPERTY(bool microphoneAuthorized READ microphoneAuthorized NOTIFY microphoneAuthorizedChanged)
    Q_PROPERTY(bool calendarAuthorized READ calendarAuthorized NOTIFY calendarAuthorizedChanged)
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
    // What to open when Open Settings of the system audio found no sound
    // settings of the desktop; empty until then, and again once it opens some.
    Q_PROPERTY(
        QString systemAudioSettingsHelp READ systemAudioSettingsHelp NOTIFY systemAudioSettingsHelpChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // The program's icon shows in a tray: the page points there; without one
    // it says how to open the program instead (true until told otherwise).
    Q_PROPERTY(bool trayIconShown READ trayIconShown NOTIFY trayIconShownChanged)

public:
    // `onFinish` is the finish action; true asks for the popover afterwards.
    MacWelcomeViewModel(app::CorvandleMacCoordinator& coordinator, app::MainThreadScheduler& scheduler,
                        std::function<void(bool openMenuBar)> onFinish, QObject* parent = nullptr);

    SignInModel* signIn() { return &m_signIn; }
    bool showEmailForm() const { return m_showEmailForm; }
    const QString& signedInText() const { return m_signedInText; }
    const QString& signInErrorText() const { return m_signInErrorText; }
    bool microphoneAuthorized() const { return m_microphoneAuthorized; }
    bool calendarAuthorized() const { return m_calendarAuthorized; }
    bool launchAtLoginEnabled() const { return m_launchAtLoginEnabled; }
    const QString& systemAudioSettingsHelp() const { return m_systemAudioSettingsHelp; }
    QString versionText() const;
    bool trayIconShown() const { return m_trayIconShown; }
    void setTrayIconShown(bool shown);

    // The view is first displayed in its window: refresh the permission
    // flags, then the input devices. Once per view; later calls do nothing.
    void appeared();

    // The email link: shows the form, for the rest of this view's life.
    Q_INVOKABLE void openEmailForm();
    Q_INVOKABLE void allowMicrophone();
    Q_INVOKABLE void openSystemAudioSettings();
    // Asks for calendar access, then refreshes the permission flags.
    Q_INVOKABLE void connectCalendar();
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void finish();

signals:
    void showEmailFormChanged();
    void signedInTextChanged();
    void signInErrorTextChanged();
    void microphoneAuthorizedChanged();
    void calendarAuthorizedChanged();
    void launchAtLoginEnabledChanged();
    void systemAudioSettingsHelpChanged();
    void trayIconShownChanged();

private:
    void refresh();

    app::CorvandleMacCoordinator& m_coordinator;
    app::MainThreadScheduler& m_scheduler;
    std::function<void(bool)> m_onFinish;
    SignInModel m_signIn;
    bool m_showEmailForm = false;
    bool m_appeared = false;
    QString m_signedInText;
    QString m_signInErrorText;
    bool m_microphoneAuthorized = false;
    bool m_calendarAuthorized = false;
    bool m_launchAtLoginEnabled = false;
    bool m_trayIconShown = true;
    QString m_systemAudioSettingsHelp;
};

} // namespace corvandle::ui
