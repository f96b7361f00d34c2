/*
 * Runs the launcher as a child process for each address and answers through a pending result
 * whether a page was shown. The answer is true only on a normal exit with code 0, and false
 * otherwise.
 */
#include "account/XdgOpenBrowserOpener.h"

#include <QProcess>
#include <QStandardPaths>

namespace corvandle::account {

XdgOpenBrowserOpener::XdgOpenBrowserOpener(QString launcher) : m_launcher(std::move(launcher)) {}

XdgOpenBrowserOpener::~XdgOpenBrowserOpener() = default;

PendingResult<bool> XdgOpenBrowserOpener::openUrl(const QUrl& url)
{
    const PendingResult<bool> shown;
    const QString program = QStandardPaths::findExecutable(m_launcher);
    if (program.isEmpty()) {
        shown.set(false);
        return shown;
    }
    // Parented to m_running, so launchers still running are destroyed with the opener. Each
    // launcher deletes itself once it has answered.
    auto* launcher = new QProcess(&m_running);
    launcher->setProgram(program);
    launcher->setArguments({url.toString(QUrl::FullyEncoded)});
    launcher->setStandardInputFile(QProcess::nullDevice());
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(launcher, &QProcess::finished, launcher,
                     [launcher, shown](int exitCode, QProcess::ExitStatus status) {
                         shown.set(status == QProcess::NormalExit && exitCode == 0);
                         launcher->deleteLater();
                     });
    QObject::connect(launcher, &QProcess::errorOccurred, launcher, [launcher, shown](QProcess::ProcessError error) {
        // Other errors, such as a crash, are answered by finished() with a crash exit.
        // FailedToStart comes without finished(), so it is answered here.
        if (error != QProcess::FailedToStart)
            return;
        shown.set(false);
        launcher->deleteLater();
    });
    launcher->start();
    return shown;
}

} // namespace corvandle::account
