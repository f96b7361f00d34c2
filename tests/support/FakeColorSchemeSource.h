#pragma once

// A desktop colour scheme the test sets by hand.

#include "ui/appearance/ColorSchemeSource.h"

namespace corvandle::test {

class FakeColorSchemeSource final : public ui::ColorSchemeSource {
    Q_OBJECT

public:
    explicit FakeColorSchemeSource(ui::ColorScheme scheme = ui::ColorScheme::NoPreference) : m_scheme(scheme) {}

    ui::ColorScheme colorScheme() const override { return m_scheme; }
    void set(ui::ColorScheme scheme)
    {
        m_scheme = scheme;
        emit colorSchemeChanged();
    }

private:
    ui::ColorScheme m_scheme;
};

} // namespace corvandle::test
