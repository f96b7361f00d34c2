#pragma once

// Helpers of the shell's suites on an X server of their own (ShellOnXTestMain):
// a real tray host, clicks and keys through the X server's test extension
// (xdotool), screenshots for people to look at.

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QQuickItem;

namespace corvandle::test {

// A tray host (trayer) at the top right of the screen, as wide as its icons,
// stopped again when this goes.
class Trayer {
public:
    ~Trayer() { stop(); }
    bool start();
    void stop();

private:
    QProcess m_process;
};

// A left click at a point of the screen; `times` clicks in quick succession.
bool clickAt(const QPoint& point, int times = 1);
// The middle of `item` on the screen.
QPoint centreOnScreen(const QQuickItem& item);
// Runs xdotool with `arguments`; true when it succeeded.
bool xdotool(const QStringList& arguments);
// The visible window of another process titled `title`, on the screen.
std::optional<QRect> windowOnScreen(const QString& title);

// With CORVANDLE_SHELL_SCREENSHOTS set to a folder: the screen's `area`,
// `scale` times enlarged, as <folder>/<name>.png.
void saveScreenshot(const QString& name, const QRect& area, int scale = 1);

// Runs the event loop for at least `duration`.
void pause(std::chrono::milliseconds duration);

} // namespace corvandle::test
