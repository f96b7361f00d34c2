#pragma once

// The popover's window: frameless, in front of all windows, sized by its
// content (the popover view sets its width and follows its panel's height).
// To an X11 window manager it is the dropdown it is (a popup of the tray icon,
// stacked above floating utility windows such as the notes panel where the
// manager stacks by type), a utility window for managers that know no such
// type.
// It reports a loss of the focus and an Esc that no item took, and its size
// changes, to the StatusItemPopover that owns it. Closed, it keeps its view
// but nothing for drawing it (ui/WindowResources.h).
//
// Main thread.

#include "shell/StatusItemPopover.h"

#include <QQuickView>
#include <QVariantMap>

#include <functional>

namespace corvandle::shell {

class PopoverWindow final : public QQuickView, public PopoverSurface {
    Q_OBJECT

public:
    // The popover's view (it takes the popover's model as `model`), shown
    // inside the window's frame.
    static const QUrl kPopoverView;

    // Loads the view at `view` with `viewProperties` at once; `engine` must
    // outlive the window.
    PopoverWindow(QQmlEngine& engine, const QUrl& view, const QVariantMap& viewProperties);
    ~PopoverWindow() override;

    // Called on a loss of the focus or an Esc while shown, and after a size change.
    void setHandlers(std::function<void()> closedByUser, std::function<void()> resized);

    QSize size() const override { return QQuickView::size(); }
    bool isShown() const override { return isVisible(); }
    void limitHeight(int maximum) override;
    void showAt(const QPoint& topLeft) override;
    void moveTo(const QPoint& topLeft) override;
    void dismiss() override;
    void bringToFront() override;

protected:
    bool event(QEvent* event) override;

private:
    std::function<void()> m_closedByUser;
    std::function<void()> m_resized;
    bool m_typed = false; // its window type is declared (before its first showing)
};

} // namespace corvandle::shell
