#pragma once

// The floating live-notes panel as a Qt Quick window: frameless, above all
// windows and on every desktop, shown without taking the focus (a click in its
// note field takes it), with rounded corners cut by the window's shape so they
// need no compositor. The shape is cut in the screen's pixels, so the corners
// keep one-pixel steps at every scale. Each panel has its own view model, so a
// new panel starts with an empty note field.
//
// Main thread.

#include "app/CorvandleMacCoordinator.h"
#include "shell/MacFloatingNotesHUDController.h"

#include <QPointer>
#include <QQuickView>
#include <QRegion>

#include <functional>

class QQmlEngine;

namespace corvandle::shell {

class QuickNotesPanel final : public QQuickView, public NotesPanelWindow {
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 16;

    // The panel's rounded outline for a window of `size` (logical pixels) in
    // device pixels at `devicePixelRatio`: the pixels whose centres lie inside.
    static QRegion outline(const QSize& size, qreal devicePixelRatio);

    // `engine` must outlive the panel; the view model lives as long as the panel.
    // `fronted` runs each time the panel has come to the front.
    QuickNotesPanel(QQmlEngine& engine, app::CorvandleMacCoordinator& coordinator, std::function<void()> fronted = {});
    ~QuickNotesPanel() override;

    void moveTo(const QPoint& topLeft) override;
    void orderFront() override;
    void orderOut() override;

private:
    void cutCorners();

    std::function<void()> m_fronted;
};

// Makes the panels; it knows the coordinator once that exists (the coordinator
// makes the panel's controller first of all its parts).
class QuickNotesPanelFactory final : public NotesPanelWindowFactory {
public:
    explicit QuickNotesPanelFactory(QQmlEngine& engine) : m_engine(engine) {}

    void setCoordinator(app::CorvandleMacCoordinator* coordinator) { m_coordinator = coordinator; }
    // Runs each time one of its panels has come to the front; none: nothing runs.
    void setPanelFronted(std::function<void()> fronted) { m_fronted = std::move(fronted); }
    // None before the coordinator is known.
    std::unique_ptr<NotesPanelWindow> makePanel() override;

private:
    QQmlEngine& m_engine;
    QPointer<app::CorvandleMacCoordinator> m_coordinator;
    std::function<void()> m_fronted;
};

} // namespace corvandle::shell
