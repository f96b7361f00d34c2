#pragma once

// The program's tray icon: shows the menu-bar label, reports clicks with the
// place to open the popover at, and offers a menu with the quit entry for
// trays that show only a menu.
//
// The icon and the tooltip are handed to the desktop only when they change:
// on a StatusNotifier tray each one is a D-Bus signal, and the label is asked
// for on every tick of the recording clock. While the popover is open the icon
// has no tooltip: resting under the icon, it would cover the popover.
//
// Main thread. Create it once a tray host may exist (see TrayHostWait):
// Qt decides between a StatusNotifier and an XEmbed tray when the first tray
// icon is made and never again.

#include "shell/MenuBarLabel.h"

#include <QIcon>
#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace corvandle::shell {

// What the tray icon hands to the desktop.
class TraySurface {
public:
    virtual ~TraySurface() = default;
    virtual void setIcon(MenuBarLabel::Icon icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
};

class StatusTrayIcon : public QObject {
    Q_OBJECT

public:
    // The real tray icon, shown at once.
    explicit StatusTrayIcon(QObject* parent = nullptr);
    // Labels go to `surface` only (tests).
    explicit StatusTrayIcon(std::unique_ptr<TraySurface> surface, QObject* parent = nullptr);
    ~StatusTrayIcon() override;

    void showLabel(const MenuBarLabel& label);
    std::optional<MenuBarLabel> shownLabel() const { return m_shown; }
    // False: no tooltip (the label's comes back once true again).
    void setToolTipShown(bool shown);
    // What the desktop was last given as the tooltip.
    QString toolTip() const { return m_toolTip.value_or(QString()); }

    // The icon's place on the screen; empty when the tray does not tell
    // (StatusNotifier trays, no tray at all).
    QRect geometry() const;
    // True while a tray host shows the icon (as far as Qt can tell).
    bool isInTray() const;

signals:
    // A click on the icon; `anchor` is its geometry, or a 1 x 1 rectangle at
    // the pointer when the tray does not tell where the icon is.
    void clicked(const QRect& anchor);
    void quitRequested();

private:
    void onActivated(int reason);

    std::unique_ptr<TraySurface> m_surface;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    void handToolTip(const QString& text);

    std::optional<MenuBarLabel> m_shown;
    bool m_toolTipShown = true;
    std::optional<QString> m_toolTip;
};

} // namespace corvandle::shell
