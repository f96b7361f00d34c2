#include "DesktopAppearance.h"

#include "ui/Theme.h"

#include <QGuiApplication>

namespace corvandle::ui {

DesktopAppearance::DesktopAppearance(std::unique_ptr<ColorSchemeSource> source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    connect(m_source.get(), &ColorSchemeSource::colorSchemeChanged, this, &DesktopAppearance::apply);
    apply();
}

DesktopAppearance::~DesktopAppearance()
{
    if (m_overriding)
        QGuiApplication::setPalette(QPalette());
}

QPalette DesktopAppearance::palette(ColorScheme scheme)
{
    // From the button colour Qt derives the rest, text in the contrasting colour.
    QPalette result(scheme == ColorScheme::Dark ? QColor(45, 45, 45) : QColor(239, 239, 239));
    result.setColor(QPalette::Highlight, QColor(48, 140, 198));
    result.setColor(QPalette::HighlightedText, Qt::white);
    return result;
}

void DesktopAppearance::apply()
{
    const ColorScheme wanted = m_source->colorScheme();
    if (m_overriding && *m_overriding == wanted)
        return;
    // Back to the desktop's palette (an empty one resolves to it), then ours
    // only where it shows the other scheme.
    if (m_overriding) {
        m_overriding.reset();
        QGuiApplication::setPalette(QPalette());
    }
    if (wanted == ColorScheme::NoPreference)
        return;
    if (Theme::isDarkPalette(QGuiApplication::palette()) == (wanted == ColorScheme::Dark))
        return;
    m_overriding = wanted;
    QGuiApplication::setPalette(palette(wanted));
}

} // namespace corvandle::ui
