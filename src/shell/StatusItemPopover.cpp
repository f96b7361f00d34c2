/*
 * Opens and closes the popover window in answer to tray clicks, the status-item opener, user
 * dismissals and resizes. It places the window with the WindowPlacement functions over the screens
 * that its Environment reports. It keeps two pieces of state: the anchor of the open popover and
 * the time of the last close by the user. Each path that shows the window limits its height first.
 */
#include "shell/StatusItemPopover.h"

#include "shell/WindowPlacement.h"

namespace corvandle::shell {

StatusItemPopover::StatusItemPopover(std::unique_ptr<PopoverSurface> window, Environment environment,
                                     QObject* parent)
    : QObject(parent)
    , m_window(std::move(window))
    , m_environment(std::move(environment))
{
}

StatusItemPopover::~StatusItemPopover() = default;

void StatusItemPopover::trayClicked(const QRect& anchor)
{
    if (m_window->isShown()) {
        close();
        return;
    }
    // A click within kReopenGuard of a focus-loss or Esc close counts as the click that caused it.
    // For example, after a close at t, a click at t+200 ms keeps the popover closed, and a click
    // at t+300 ms opens it.
    if (m_closedByUserAt && m_environment.now() - *m_closedByUserAt < kReopenGuard)
        return;
    showAtAnchor(anchor);
}

bool StatusItemPopover::openStatusItemPopover()
{
    const QRect icon = m_environment.trayIconGeometry();
    // An invalid rectangle, meaning no tray or a tray that does not tell, picks the free-standing
    // place on the primary screen.
    return icon.isValid() ? showAtAnchor(icon) : showFreeStanding();
}

void StatusItemPopover::close()
{
    m_anchor.reset();
    if (!m_window->isShown())
        return;
    m_window->dismiss();
    emit shownChanged(false);
}

void StatusItemPopover::closedByUser()
{
    if (!m_window->isShown())
        return;
    // Stamped only when the popover was open, so the guard counts only from a real close.
    m_closedByUserAt = m_environment.now();
    close();
}

void StatusItemPopover::windowResized()
{
    if (!m_window->isShown())
        return;
    if (m_anchor) {
        // Placed again on the screen under the anchor's centre; with no screen there it stays
        // where it is.
        if (const auto screen = m_environment.screenAt(m_anchor->center()))
            m_window->moveTo(popoverPosition(*m_anchor, m_window->size(), screen->geometry, screen->available));
    } else if (const auto screen = m_environment.primaryScreen()) {
        m_window->moveTo(freeStandingPopoverPosition(m_window->size(), screen->available));
    }
}

void StatusItemPopover::floatingWindowFronted()
{
    if (m_window->isShown())
        m_window->bringToFront();
}

bool StatusItemPopover::showAtAnchor(const QRect& anchor)
{
    const auto screen = m_environment.screenAt(anchor.center());
    if (!screen)
        return false;
    m_anchor = anchor;
    // Capped before the window's size is read for placement.
    m_window->limitHeight(popoverMaximumHeight(screen->available));
    m_window->showAt(popoverPosition(anchor, m_window->size(), screen->geometry, screen->available));
    emit shownChanged(true);
    return true;
}

bool StatusItemPopover::showFreeStanding()
{
    const auto screen = m_environment.primaryScreen();
    if (!screen)
        return false;
    m_anchor.reset();
    m_window->limitHeight(popoverMaximumHeight(screen->available));
    m_window->showAt(freeStandingPopoverPosition(m_window->size(), screen->available));
    emit shownChanged(true);
    return true;
}

} // namespace corvandle::shell
