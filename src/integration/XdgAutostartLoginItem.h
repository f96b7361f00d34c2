#pragma once

// Launch at login as an XDG autostart entry: "corvandle.desktop" in
// $XDG_CONFIG_HOME/autostart, whose Exec starts this program with the
// login-item argument.
//
// The status is read back from the file every time, so a user who switches the
// entry off in the desktop's start-up settings (Hidden=true,
// X-GNOME-Autostart-enabled=false) sees the switch off here too. An entry at our
// place that starts another program (an older copy elsewhere, a hand-written
// one) is "not found": it is never reported as ours, and unregistering leaves it
// alone; registering replaces it.

#include "integration/LoginItem.h"

namespace corvandle::integration {

class XdgAutostartLoginItem : public LoginItem {
public:
    // `executable`: the program the entry starts (see runningExecutable()).
    // `autostartDir`: empty means $XDG_CONFIG_HOME/autostart, looked up at each call.
    explicit XdgAutostartLoginItem(QString executable = runningExecutable(), QString autostartDir = {});

    // The path a login start must run: $APPIMAGE when the AppImage runtime set
    // it (our own path is inside a mount that is gone after the session), else
    // the running executable.
    static QString runningExecutable();

    LoginItemStatus status() const override;
    // Writes the entry atomically. Refuses a program path that no launcher can
    // start from an entry (relative, holding "%" or a control character)
    // rather than writing a broken entry.
    Expected<void, QString> registerItem() override;
    Expected<void, QString> unregisterItem() override;

    QString entryPath() const;

    // The entry's text for `executable`, or why it cannot be written.
    static Expected<QString, QString> entryText(const QString& executable);

private:
    bool startsOurProgram(const QString& exec) const;

    QString m_executable;
    QString m_autostartDir;
};

} // namespace corvandle::integration
