#pragma once

// The onboarding window on screen: a normal window decorated by the window
// manager, titled "Corvandle", with only a close button, fixed at 468 x 560,
// showing MacWelcomeView over the given view model.
//
// Main thread only.

#include "MacWelcomeWindowController.h"

#include <QPointer>
#include <QQuickView>

#include <functional>
#include <memory>

namespace corvandle::ui {

class QuickWelcomeWindow final : public WelcomeWindow {
public:
    static constexpr int kWidth = 468;
    static constexpr int kHeight = 560;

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
