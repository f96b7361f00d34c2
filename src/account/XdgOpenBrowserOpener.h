#pragma once

#include "account/BrowserOpener.h"

#include <QObject>
#include <QString>

namespace corvandle::account {

// The desktop's default browser through xdg-open (xdg-utils): the launcher is
// run as a program with the page's address as its one argument, never through
// a shell. It hands the address on and exits; a launcher that cannot be found
// or started, or that exits with a failure (3: no browser found, 4: the
// browser failed), means no page is shown. Under a bare window manager it may
// instead run the browser itself and wait for it: the answer then comes only
// when the browser ends (or never, when this opener goes first: its launchers
// still running are stopped with it).
//
// The launcher's output is dropped, never passed to the program's own: on
// failure xdg-open prints the whole address, with the sign-in's state and nonce.
//
// Main thread.
class XdgOpenBrowserOpener final : public BrowserOpener {
public:
    // `launcher`: a program name looked up in PATH, or an absolute path.
    explicit XdgOpenBrowserOpener(QString launcher = QStringLiteral("xdg-open"));
    ~XdgOpenBrowserOpener() override;

    PendingResult<bool> openUrl(const QUrl& url) override;

private:
    QString m_launcher;
    QObject m_running; // parent of the launchers that have not exited yet
};

} // namespace corvandle::account
