/*
 * Keeps at most one notes panel: show() builds one through the factory, places it by the
 * visible-area callback and brings it forward, or only brings forward the one it already holds.
 * hide() orders the panel out and drops it.
 */
#include "shell/MacFloatingNotesHUDController.h"

#include "shell/ScreenArea.h"
#include "shell/WindowPlacement.h"

namespace corvandle::shell {

MacFloatingNotesHUDController::MacFloatingNotesHUDController(NotesPanelWindowFactory& factory,
                                                             VisibleArea visibleArea)
    : m_factory(factory)
    , m_visibleArea(std::move(visibleArea))
{
    // An empty callback falls back to the primary screen's available area, so m_visibleArea can
    // always be called afterwards.
    if (!m_visibleArea)
        m_visibleArea = []() -> std::optional<QRect> {
            const auto screen = ScreenArea::primary();
            return screen ? std::optional<QRect>(screen->available) : std::nullopt;
        };
}

MacFloatingNotesHUDController::~MacFloatingNotesHUDController() = default;

void MacFloatingNotesHUDController::show()
{
    if (m_panel) {
        m_panel->orderFront();
        return;
    }
    auto panel = m_factory.makePanel();
    if (!panel)
        return;
    // Without a screen the panel stays at the origin.
    panel->moveTo(QPoint(0, 0));
    if (const auto area = m_visibleArea())
        panel->moveTo(notesPanelPosition(*area));
    panel->orderFront();
    m_panel = std::move(panel);
}

void MacFloatingNotesHUDController::hide()
{
    if (m_panel)
        m_panel->orderOut();
    m_panel.reset();
}

} // namespace corvandle::shell
