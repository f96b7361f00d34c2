#pragma once

// The popover: one window, created with the program and kept for its whole
// run (the popover's view state lives as long as the program), shown at the
// tray icon and closed again.
//
// - A tray click opens it at the icon, or closes it when it is open.
// - It closes when it loses the focus or on Esc. A tray click right after
//   such a close (the click that took the focus away) does not open it again.
// - While it is open it stays in front of the notes panel, which is kept in
//   front of other windows too and may show later at the same corner: a click
//   on the popover must never land on the panel (its Stop pill ends the
//   recording).
// - It is never taller than the usable height of its screen (less the
//   margins): its panel scrolls instead.
// - It is the program's status-item opener: it opens at the tray icon, and
//   on a desktop without a tray (GNOME has none by default) free-standing at
//   the top right of the screen, so a signed-in user can always reach the
//   recorder.
//
// Main thread.

#include "shell/ScreenArea.h"
#include "integration/StatusItemOpener.h"

#include <QObject>
#include <QRect>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvandle::shell {

// What the popover needs of its window.
class PopoverSurface {
public:
    virtual ~PopoverSurface() = default;
    virtual QSize size() const = 0;
    virtual bool isShown() const = 0;
    // The most the window may be tall on the screen it shows on next: its
    // content scrolls within that height.
    virtual void limitHeight(int maximum) = 0;
    // Moves it, shows it in front of all windows and gives it the focus.
    virtual void showAt(const QPoint& topLeft) = 0;
    virtual void moveTo(const QPoint& topLeft) = 0;
    virtual void dismiss() = 0;
    // Brings the shown window in front of the program's other windows again,
    // leaving the focus where it is.
    virtual void bringToFront() = 0;
};

class StatusItemPopover : public QObject, public integration::StatusItemOpener {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Environment {
        // The tray icon's geometry; empty without a tray icon or when the tray
        // does not tell.
        std::function<QRect()> trayIconGeometry = [] { return QRect(); };
        std::function<std::optional<ScreenArea>(const QPoint&)> screenAt = &ScreenArea::at;
        std::function<std::optional<ScreenArea>()> primaryScreen = &ScreenArea::primary;
        Clock now = [] { return std::chrono::steady_clock::now(); };
    };

    // How long after a close by focus loss or Esc a tray click is taken as the
    // click that caused it.
    static constexpr std::chrono::milliseconds kReopenGuard{300};

    StatusItemPopover(std::unique_ptr<PopoverSurface> window, Environment environment, QObject* parent = nullptr);
    ~StatusItemPopover() override;

    PopoverSurface& window() const { return *m_window; }
    bool isShown() const { return m_window->isShown(); }

    // A click on the tray icon at `anchor` (StatusTrayIcon::clicked).
    void trayClicked(const QRect& anchor);
    // Opens at the tray icon, or free-standing without one; false only when
    // there is no screen. Already open: brought to the front.
    bool openStatusItemPopover() override;
    void close();

    // The window lost the focus or Esc was pressed: it closes (the window calls this).
    void closedByUser();
    // The window's size changed: an open popover is placed again, so one above
    // a bottom panel keeps its lower edge at the icon.
    void windowResized();
    // Another of the program's windows that stay in front (the notes panel)
    // came to the front: an open popover goes in front of it again.
    void floatingWindowFronted();

signals:
    // It was opened, or closed again.
    void shownChanged(bool shown);

private:
    bool showAtAnchor(const QRect& anchor);
    bool showFreeStanding();

    std::unique_ptr<PopoverSurface> m_window;
    Environment m_environment;
    // Where the open popover is anchored: the tray icon, or none (free-standing).
    std::optional<QRect> m_anchor;
    std::optional<std::chrono::steady_clock::time_point> m_closedByUserAt;
};

} // namespace corvandle::shell
