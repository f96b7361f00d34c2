/*
 * Implements the scripted browser and a blocking runner for the corvandle program. openUrl()
 * answers at once and records the page. When the script yields a callback, it starts the program
 * as a child QProcess of the browser, whose handlers store an exit code and the merged output and
 * then emit callbackProgramFinished. runCorvandleProgram() instead waits in its own event loop for
 * at most 60 seconds.
 */
#include "ScriptedBrowser.h"

#include <QEventLoop>
#include <QTimer>

namespace corvandle::test {

QString corvandleProgram()
{
    return QStringLiteral(CORVANDLE_PROGRAM_PATH);
}

ScriptedBrowser::ScriptedBrowser(QObject* parent) : QObject(parent) {}

ScriptedBrowser::~ScriptedBrowser()
{
    // Disconnecting first keeps the finished handler from touching members or emitting while the
    // browser is being destroyed.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
    }
}

corvandle::PendingResult<bool> ScriptedBrowser::openUrl(const QUrl& url)
{
    const corvandle::PendingResult<bool> shown;
    // The answer is settled before returning: false when unavailable, otherwise true even when the
    // script yields no callback.
    shown.set(!m_unavailable);
    if (m_unavailable)
        return shown;
    m_pages.append(url);
    const std::optional<QString> callback = m_script ? m_script(url) : std::nullopt;
    if (!callback)
        return shown;

    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        m_output += process->readAll();
        const int code = status == QProcess::NormalExit ? exitCode : -1;
        m_exitCodes.append(code);
        process->deleteLater();
        emit callbackProgramFinished(code);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // After a crash Qt still emits finished, which records it, but a failed start never
        // reaches finished, so only that case is counted here.
        if (error != QProcess::FailedToStart)
            return;
        m_exitCodes.append(-1);
        process->deleteLater();
        emit callbackProgramFinished(-1);
    });
    process->start(corvandleProgram(), {*callback});
    return shown;
}

ProgramRun runCorvandleProgram(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    ProgramRun run;
    // An event loop rather than waitForFinished: the program may call back into
    // this process over the session bus, which must keep answering.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(corvandleProgram(), arguments);
    loop.exec();
    // Still running after 60 seconds: it is killed, and the result keeps exitCode -1 and no
    // output.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.output = process.readAll();
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart)
        run.exitCode = process.exitCode();
    return run;
}

} // namespace corvandle::test
