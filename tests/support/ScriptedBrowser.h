#pragma once

// A stand-in for the user's browser in sign-in tests. It records every page it is
// asked to show and, as the page would after the user signs in, answers with the
// callback URL its script derives from the page: delivered through the real path,
// i.e. a second process of the corvandle program started with the URL, as the
// desktop does for the callback scheme.

#include "account/BrowserOpener.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QUrl>

#include <functional>
#include <optional>

namespace corvandle::test {

class ScriptedBrowser final : public QObject, public account::BrowserOpener {
    Q_OBJECT

public:
    // Given the page, the address the page redirects to, as the text the browser
    // hands to the program (characters a browser leaves unencoded included);
    // nothing for a user who never finishes (the tab stays open).
    using Script = std::function<std::optional<QString>(const QUrl& page)>;

    explicit ScriptedBrowser(QObject* parent = nullptr);
    ~ScriptedBrowser() override;

    void setScript(Script script) { m_script = std::move(script); }
    // Makes openUrl() answer at once that no page was shown, as when no
    // browser is installed.
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }

    corvandle::PendingResult<bool> openUrl(const QUrl& url) override;

    const QList<QUrl>& openedPages() const { return m_pages; }
    // Exit codes of the callback programs that have finished, in start order.
    const QList<int>& callbackExitCodes() const { return m_exitCodes; }
    // Everything the callback programs printed.
    const QByteArray& callbackOutput() const { return m_output; }

signals:
    void callbackProgramFinished(int exitCode);

private:
    Script m_script;
    bool m_unavailable = false;
    QList<QUrl> m_pages;
    QList<int> m_exitCodes;
    QByteArray m_output;
};

// Path of the built corvandle program.
QString corvandleProgram();

// Runs the corvandle program with `arguments` and waits for it; returns the exit
// code (-1 when it could not start or crashed) and everything it printed.
struct ProgramRun {
    int exitCode = -1;
    QByteArray output;
};
ProgramRun runCorvandleProgram(const QStringList& arguments);

} // namespace corvandle::test
