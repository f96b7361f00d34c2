#pragma once

// Makes the program's windows dark or light as the desktop chooses: the
// application palette (which the views' Theme and the widgets follow, live)
// becomes a dark or a light one where the desktop's palette says otherwise
// than its colour scheme, and the desktop's own palette again once the scheme
// states no preference. Where the two agree the desktop's palette stays, with
// its own colours.
//
// Main thread. One for the program; it leaves the desktop's palette in place
// when it goes.

#include "ColorSchemeSource.h"

#include <QObject>
#include <QPalette>

#include <memory>
#include <optional>

namespace corvandle::ui {

class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    explicit DesktopAppearance(std::unique_ptr<ColorSchemeSource> source, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    ColorSchemeSource& source() const { return *m_source; }
    // True while the application palette is this object's, not the desktop's.
    bool overridesPalette() const { return m_overriding.has_value(); }

    // The palette put in place for a scheme the desktop's palette does not show.
    static QPalette palette(ColorScheme scheme);

private:
    void apply();

    std::unique_ptr<ColorSchemeSource> m_source;
    // The scheme of the palette put in place; none while the desktop's holds.
    std::optional<ColorScheme> m_overriding;
};

} // namespace corvandle::ui
