#pragma once

// Holds back the tray icon of a start at login until a tray can show it.
//
// Qt picks between a StatusNotifier tray (Plasma, GNOME's AppIndicator
// extension) and an XEmbed tray (XFCE, MATE, LXQt) once, when the program makes
// its first tray icon, and never looks again: an icon made before the
// desktop's StatusNotifier watcher is up stays out of that tray for good. At
// login the desktop starts its panel and this program at the same time, so a
// login start waits until a StatusNotifier tray (the watcher's bus name with a
// host registered) or an XEmbed tray appears, or
// until the time limit ends (then the icon is made anyway: an XEmbed tray that
// comes later still takes it). Any other start makes the icon at once.
//
// Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QDBusServiceWatcher;

namespace corvandle::shell {

// The StatusNotifier watcher's bus name.
inline constexpr const char* kStatusNotifierWatcherName = "org.kde.StatusNotifierWatcher";

// True when an XEmbed tray owns the system tray selection of the default
// screen; false without an X server.
bool xembedTrayPresent();

class TrayHostWait : public QObject {
    Q_OBJECT

public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
        // How often an XEmbed tray is looked for while waiting (it announces
        // itself on the X root window only, not on the bus).
        std::chrono::milliseconds xembedCheckInterval = std::chrono::seconds(1);
        std::function<bool()> xembedTrayPresent = &shell::xembedTrayPresent;
    };

    // Calls `ready` exactly once: from the event loop at once when `atLogin` is
    // false or a tray is already there, else when one appears or the limit ends.
    TrayHostWait(bool atLogin, std::function<void()> ready, QObject* parent = nullptr);
    TrayHostWait(bool atLogin, std::function<void()> ready, Options options, QObject* parent = nullptr);
    ~TrayHostWait() override;

    bool isWaiting() const { return !m_done; }

private slots:
    void lookAgain();

private:
    bool trayPresent() const;
    void finish();

    Options m_options;
    std::function<void()> m_ready;
    QDBusServiceWatcher* m_watcher = nullptr;
    QTimer m_limit;
    QTimer m_xembedCheck;
    bool m_done = false;
};

} // namespace corvandle::shell
