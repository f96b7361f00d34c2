#include "shell/StatusTrayIcon.h"

#include "shell/TrayIconArtwork.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolTip>

#include <array>

namespace corvandle::shell {

namespace {

class QtTraySurface final : public TraySurface {
public:
    explicit QtTraySurface(QSystemTrayIcon& icon) : m_icon(icon) {}

    void setIcon(MenuBarLabel::Icon icon) override
    {
        // Drawn once per kind: the images never change while the program runs.
        auto& cached = m_icons[static_cast<std::size_t>(icon)];
        if (cached.isNull())
            cached = trayIcon(icon);
        m_icon.setIcon(cached);
    }
    void setToolTip(const QString& text) override
    {
        // One already up (an XEmbed tray's own) goes with the text.
        if (text.isEmpty())
            QToolTip::hideText();
        m_icon.setToolTip(text);
    }

private:
    QSystemTrayIcon& m_icon;
    std::array<QIcon, 3> m_icons;
};

} // namespace

StatusTrayIcon::StatusTrayIcon(QObject* parent)
    : QObject(parent)
{
    m_icon = new QSystemTrayIcon(this);
    m_surface = std::make_unique<QtTraySurface>(*m_icon);
    m_menu = std::make_unique<QMenu>();
    QAction* quit = m_menu->addAction(qtTrId("menu.quit"));
    connect(quit, &QAction::triggered, this, &StatusTrayIcon::quitRequested);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        onActivated(static_cast<int>(reason));
    });
    // Something to show from the first moment; the owner sets the real label at once.
    showLabel(menuBarLabel(false, false, 0));
    m_icon->show();
}

StatusTrayIcon::StatusTrayIcon(std::unique_ptr<TraySurface> surface, QObject* parent)
    : QObject(parent)
    , m_surface(std::move(surface))
{
}

StatusTrayIcon::~StatusTrayIcon()
{
    // The icon goes before its menu.
    delete m_icon;
}

void StatusTrayIcon::showLabel(const MenuBarLabel& label)
{
    if (!m_shown || m_shown->icon != label.icon)
        m_surface->setIcon(label.icon);
    m_shown = label;
    handToolTip(m_toolTipShown ? label.toolTip : QString());
}

void StatusTrayIcon::setToolTipShown(bool shown)
{
    m_toolTipShown = shown;
    handToolTip(shown && m_shown ? m_shown->toolTip : QString());
}

void StatusTrayIcon::handToolTip(const QString& text)
{
    if (m_toolTip == text)
        return;
    m_toolTip = text;
    m_surface->setToolTip(text);
}

QRect StatusTrayIcon::geometry() const
{
    return m_icon ? m_icon->geometry() : QRect();
}

bool StatusTrayIcon::isInTray() const
{
    return m_icon && QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible();
}

void StatusTrayIcon::onActivated(int reason)
{
    // Every click toggles the popover: the second click of a quick pair
    // arrives as a double click and closes what the first one opened.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    // Read at once: a StatusNotifier tray gives no geometry, and the pointer
    // is still where the click was.
    const QRect iconGeometry = geometry();
    emit clicked(iconGeometry.isValid() ? iconGeometry : QRect(QCursor::pos(), QSize(1, 1)));
}

} // namespace corvandle::shell
