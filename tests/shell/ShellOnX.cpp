/*
 * Works the suite's X server from outside the process: starts and stops a trayer tray host and
 * waits until an XEmbed tray appears or goes, runs xdotool to find a window, read its geometry and
 * click, maps a Quick item's centre to screen coordinates, grabs the screen when a screenshot
 * folder is set, and runs the event loop for a given time.
 */
#include "ShellOnX.h"

#include "shell/TrayHostWait.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

namespace corvandle::test {

bool Trayer::start()
{
    m_process.setProgram(QStringLiteral("trayer"));
    m_process.setArguments({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                            QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                            QStringLiteral("true")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start();
    // A started process is not enough: true only once a tray is present on the X server, so a test
    // never looks for its icon before the host is up.
    return m_process.waitForStarted() && waitUntil([] { return shell::xembedTrayPresent(); });
}

void Trayer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished();
    // Waits for the tray to vanish so the next start does not mistake this host for its own.
    waitUntil([] { return !shell::xembedTrayPresent(); });
}

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

std::optional<QRect> windowOnScreen(const QString& title)
{
    QProcess search;
    // The anchors make the title match whole, since xdotool reads it as a pattern: "Corvandle"
    // does not find "Corvandle Settings".
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), u'^' + title + u'$'});
    search.waitForFinished();
    // Only the first window id is kept; no match gives an empty string and no rectangle.
    const QString window = QString::fromLatin1(search.readAll()).split(u'\n', Qt::SkipEmptyParts).value(0);
    if (window.isEmpty())
        return std::nullopt;
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    geometry.waitForFinished();
    QHash<QString, int> values;
    for (const QString& line : QString::fromLatin1(geometry.readAll()).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

// No "--sync": it waits for the pointer to move, which never happens when it
// is there already.
bool clickAt(const QPoint& point, int times)
{
    // The last argument is the left button; 40 ms separate repeated clicks.
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                    QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")});
}

QPoint centreOnScreen(const QQuickItem& item)
{
    return item.mapToGlobal(QPointF(item.width() / 2, item.height() / 2)).toPoint();
}

void saveScreenshot(const QString& name, const QRect& area, int scale)
{
    const QString folder = qEnvironmentVariable("CORVANDLE_SHELL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Lets pending drawing run so the grab shows the latest state.
    QCoreApplication::processEvents();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // With scale 2, a 300×200 area is saved as 600×400.
    shot.scaled(shot.size() * scale).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void pause(std::chrono::milliseconds duration)
{
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(duration);
    // Events keep running while the single-shot timer counts down; it stops being active once it
    // has fired.
    waitUntil([&] { return !delay.isActive(); });
}

} // namespace corvandle::test
