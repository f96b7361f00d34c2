#pragma once

// The onboarding window on screen: a normal window decorated by the window
// manager, titled "Corvandle", with only a close button, fixed at 468 x 560
// (less high on a screen too short for that and its frame: the page scrolls),
// centred, showing MacWelcomeView over the given view model.
//
// Main thread only.

#include "MacWelcomeWindowController.h"

#include <QMargins>
#include <QPointer>
#include <QQuickView>
#include <QRect>

#include <functional>
#include <memory>

namespace corvandle::ui {

class QuickWelcomeWindow final : public WelcomeWindow {
public:
    static constexpr int kWidth = 468;
    static constexpr int kHeight = 560;
    // Room kept for the window manager's title bar until the window has one.
    static constexpr int kFrameAllowance = 40;

    // The window's place (its inside, without the frame) on `available`, the
    // screen less its panels, with a frame of `frame` (none known: an
    // allowance for a title bar): centred, never taller than the screen with
    // the frame, its title bar never above the screen.
    static QRect placement(const QRect& available, const QMargins& frame);

    // Builds the window (not yet shown); `closed` runs whenever it closes.
    QuickWelcomeWindow(std::unique_ptr<MacWelcomeViewModel> view, std::function<void()> closed);
    // The window goes on a later turn of the event loop: it may be dropped from
    // inside one of its own handlers (the finish button).
    ~QuickWelcomeWindow() override;

    MacWelcomeViewModel& view() override { return *m_view; }
    void front() override;
    void close() override;

    QQuickView* quickView() const { return m_window; }

private:
    QPointer<QQuickView> m_window;
    MacWelcomeViewModel* m_view; // owned by m_window, which deletes it after its QML
};

} // namespace corvandle::ui
