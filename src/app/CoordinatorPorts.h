#pragma once

// What the coordinator needs of the floating notes panel, as a small
// interface: the application plugs in the real panel's controller, and tests
// give a fake.

namespace corvandle::app {

// The floating notes panel's controller: shown after a start, hidden on stop.
class NotesPanel {
public:
    virtual ~NotesPanel() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

} // namespace corvandle::app
