#include "shell/PopoverWindow.h"

#include "shell/X11WindowHints.h"
#include "ui/WindowResources.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace corvandle::shell {

namespace {

const QUrl kFrame(QStringLiteral("qrc:/qt/qml/Corvandle/Views/shell/PopoverFrame.qml"));

} // namespace

const QUrl PopoverWindow::kPopoverView(QStringLiteral("qrc:/qt/qml/Corvandle/Views/popover/PopoverView.qml"));

PopoverWindow::PopoverWindow(QQmlEngine& engine, const QUrl& view, const QVariantMap& viewProperties)
    : QQuickView(&engine, nullptr)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(qtTrId("Corvandle"));
    setResizeMode(QQuickView::SizeViewToRootObject);
    setInitialProperties({{QStringLiteral("viewSource"), view}, {QStringLiteral("viewProperties"), viewProperties}});
    setSource(kFrame);
    // Closed most of the time: its view and model stay, its drawing does not.
    ui::releaseResourcesWhileHidden(*this);
    connect(this, &QWindow::activeChanged, this, [this] {
        if (!isActive() && isVisible() && m_closedByUser)
            m_closedByUser();
    });
    const auto reportResize = [this] {
        if (m_resized)
            m_resized();
    };
    connect(this, &QWindow::widthChanged, this, reportResize);
    connect(this, &QWindow::heightChanged, this, reportResize);
}

PopoverWindow::~PopoverWindow() = default;

void PopoverWindow::setHandlers(std::function<void()> closedByUser, std::function<void()> resized)
{
    m_closedByUser = std::move(closedByUser);
    m_resized = std::move(resized);
}

void PopoverWindow::limitHeight(int maximum)
{
    // The frame hands it to the view, which sizes the window at once.
    if (QQuickItem* frame = rootObject())
        frame->setProperty("maximumHeight", maximum);
}

void PopoverWindow::showAt(const QPoint& topLeft)
{
    if (!m_typed) {
        // Read by the window manager when the window is first mapped.
        create();
        declareDropdownMenu(*this);
        m_typed = true;
    }
    setPosition(topLeft);
    show();
    raise();
    requestActivate();
}

void PopoverWindow::moveTo(const QPoint& topLeft)
{
    setPosition(topLeft);
}

void PopoverWindow::dismiss()
{
    hide();
}

void PopoverWindow::bringToFront()
{
    raise();
}

bool PopoverWindow::event(QEvent* event)
{
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    const bool handled = QQuickView::event(event);
    // An item that takes Esc (an open menu, a field) keeps it.
    if (escape && !event->isAccepted() && isVisible() && m_closedByUser)
        m_closedByUser();
    return handled;
}

} // namespace corvandle::shell
