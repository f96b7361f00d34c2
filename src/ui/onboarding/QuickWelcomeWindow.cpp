/*
 * Builds the onboarding window as a QQuickView that shows the given view model, and ties the
 * window's hiding to the `closed` callback. front() sizes the window to its screen through
 * placement() before showing it. close() and the destructor both hide it. shared() makes the one
 * controller, and that controller's factory creates these windows.
 */
#include "QuickWelcomeWindow.h"

#include "MacWelcomeViewModel.h"

#include "app/MainThreadScheduler.h"
#include "ui/ViewEngine.h"
#include "ui/WindowResources.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

#include <algorithm>

namespace corvandle::ui {

namespace {

const QUrl kViewUrl(QStringLiteral("qrc:/qt/qml/Corvandle/Views/onboarding/MacWelcomeView.qml"));

} // namespace

QuickWelcomeWindow::QuickWelcomeWindow(std::unique_ptr<MacWelcomeViewModel> view, std::function<void()> closed)
    : m_view(view.get())
{
    auto* window = new QQuickView;
    m_window = window;
    prepareEngine(*window->engine());
    // The view model goes with the window, after the window's QML.
    view.release()->setParent(window);

    window->setTitle(qtTrId("welcome.windowTitle"));
    // Decorated by the window manager; closable, not minimizable, not maximizable.
    window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QSize size(kWidth, kHeight);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before setSource, so the root object already has its model when the QML is created.
    window->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(m_view)}});
    window->setSource(kViewUrl);
    ui::releaseResourcesWhileHidden(*window);

    // However it closes (its close button, the window manager, close()), it
    // is hidden.
    QObject::connect(window, &QWindow::visibleChanged, window, [closed = std::move(closed)](bool visible) {
        if (!visible && closed)
            closed();
    });
}

QuickWelcomeWindow::~QuickWelcomeWindow()
{
    if (m_window) {
        // Hiding first emits visibleChanged(false), so `closed` also runs when a window is dropped
        // while still visible.
        m_window->hide();
        m_window->deleteLater();
    }
}

QRect QuickWelcomeWindow::placement(const QRect& available, const QMargins& frame)
{
    const QMargins margins = frame.isNull() ? QMargins(0, kFrameAllowance, 0, 0) : frame;
    // With 500 px available from y 0 and a 28 px frame top, the height is min(560, 472) = 472. The
    // floor of 1 covers a screen shorter than its frame.
    const int height = std::max(1, std::min(kHeight, available.height() - margins.top() - margins.bottom()));
    QRect inside(0, 0, kWidth, height);
    inside.moveCenter(available.center());
    // Centring that 472-high box puts its top at 14, inside the title bar's room, so it moves down
    // to 28 and ends at 499.
    inside.moveTop(std::max(inside.top(), available.top() + margins.top()));
    return inside;
}

void QuickWelcomeWindow::front()
{
    if (!m_window)
        return;
    if (const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        const QRect placed = placement(screen->availableGeometry(), m_window->frameMargins());
        // The constructor fixed 560 as both limits, so both are reset here or a shortened height
        // could not take effect.
        m_window->setMinimumSize(placed.size());
        m_window->setMaximumSize(placed.size());
        m_window->setGeometry(placed);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void QuickWelcomeWindow::close()
{
    if (m_window)
        m_window->close();
}

MacWelcomeWindowController& MacWelcomeWindowController::shared()
{
    static auto* controller = new MacWelcomeWindowController(Environment{
        [](std::unique_ptr<MacWelcomeViewModel> view, std::function<void()> closed) -> std::unique_ptr<WelcomeWindow> {
            return std::make_unique<QuickWelcomeWindow>(std::move(view), std::move(closed));
        },
        {},
        &app::MainThreadScheduler::eventLoop()});
    return *controller;
}

} // namespace corvandle::ui
