#pragma once

// Owns the floating live-notes panel: the small window that floats above all
// others, on every desktop, while a recording runs.
//
// Hidden (no panel) → show() builds a panel with a fresh view (empty note
// field), places it at the top right of the primary screen's usable area and
// brings it to the front → shown. show() while shown only brings the panel to
// the front where the user left it, keeping its draft. hide() takes the panel
// away and drops it, so the next show() builds a fresh one at the corner.
//
// The panel never starts anything: its controls call the coordinator.
//
// Main thread.

#include "app/CoordinatorPorts.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace corvandle::shell {

// One panel window with its view.
class NotesPanelWindow {
public:
    virtual ~NotesPanelWindow() = default;
    virtual void moveTo(const QPoint& topLeft) = 0;
    // Shows it in front of all windows, without taking the focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

// Builds a panel window with a new view of the coordinator's recording.
class NotesPanelWindowFactory {
public:
    virtual ~NotesPanelWindowFactory() = default;
    virtual std::unique_ptr<NotesPanelWindow> makePanel() = 0;
};

class MacFloatingNotesHUDController final : public app::NotesPanel {
public:
    // The primary screen's usable area; none without a screen.
    using VisibleArea = std::function<std::optional<QRect>()>;

    // `factory` must outlive the controller.
    explicit MacFloatingNotesHUDController(NotesPanelWindowFactory& factory, VisibleArea visibleArea = {});
    ~MacFloatingNotesHUDController() override;

    // show(coordinator:): the factory's panels show the coordinator's recording.
    void show() override;
    void hide() override;

    // The panel while it is shown.
    NotesPanelWindow* panel() const { return m_panel.get(); }

private:
    NotesPanelWindowFactory& m_factory;
    VisibleArea m_visibleArea;
    std::unique_ptr<NotesPanelWindow> m_panel;
};

} // namespace corvandle::shell
