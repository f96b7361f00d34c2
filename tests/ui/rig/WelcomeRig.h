#pragma once

// The onboarding page's model over the real coordinator on fakes, as a QML
// type for the Quick tests and the screenshots. Main-thread tasks wait for
// runTasks(); the identity provider answers as the test scripts it.

#include "MacWelcomeViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvandle::ui::testing {

class WelcomeRig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvandle::ui::MacWelcomeViewModel* model READ model NOTIFY modelChanged)
    Q_PROPERTY(int finishes READ finishes NOTIFY finishesChanged)

public:
    explicit WelcomeRig(QObject* parent = nullptr);
    ~WelcomeRig() override;

    MacWelcomeViewModel* model() const { return m_model.get(); }
    int finishes() const { return m_finishes; }

    // A new coordinator and page model; signed in: with the profile loaded.
    Q_INVOKABLE void make(bool signedIn);
    // How the identity provider answers email sign-ins from now on.
    Q_INVOKABLE void acceptSignIns();
    Q_INVOKABLE void holdSignIns();
    Q_INVOKABLE void refuseSignIns();
    // Sends the held answers, once at least one sign-in is held.
    Q_INVOKABLE void releaseSignIns();
    // Email sign-in requests the identity provider received.
    Q_INVOKABLE int signInRequests() const;
    // Pages the browser sign-ins asked the browser to show (no browser runs;
    // each page stays open until cancelled).
    Q_INVOKABLE int browserOpens() const;
    // Runs the posted main-thread tasks; returns how many ran.
    Q_INVOKABLE int runTasks();
    Q_INVOKABLE int pendingTasks() const;
    // Whether the program's icon shows in a tray, as the shell tells the page.
    Q_INVOKABLE void setTrayIconShown(bool shown);
    // Microphone access is denied; the permission status is read again.
    Q_INVOKABLE void denyMicrophone();
    // Microphone and calendar allowed, launch at login on.
    Q_INVOKABLE void grantEverything();
    // Waits (running the event loop) until the account service is idle.
    Q_INVOKABLE bool waitUntilIdle();

signals:
    void modelChanged();
    void finishesChanged();

private:
    void dropModel();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<MacWelcomeViewModel> m_model;
    int m_finishes = 0;
};

} // namespace corvandle::ui::testing
