#pragma once

// The desktop's choice between dark and light, as the program's windows
// follow it (DesktopAppearance). Main thread.

#include <QObject>

namespace corvandle::ui {

enum class ColorScheme {
    // The desktop states none: the palette decides.
    NoPreference,
    Dark,
    Light,
};

class ColorSchemeSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // NoPreference also while the desktop has not answered yet, or when it cannot.
    virtual ColorScheme colorScheme() const = 0;

signals:
    void colorSchemeChanged();
};

} // namespace corvandle::ui
