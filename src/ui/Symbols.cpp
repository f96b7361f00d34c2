#include "ui/Symbols.h"

#include "ui/SymbolImages.h"

namespace corvandle::ui {

QStringList Symbols::names() const
{
    return SymbolImages::names();
}

QUrl Symbols::source(const QString& name, const QColor& color, const QColor& secondaryColor) const
{
    return QUrl(QStringLiteral("image://") + QLatin1String(SymbolImages::kProviderName) + QLatin1Char('/')
                + SymbolImages::imageId(name, color, secondaryColor));
}

} // namespace corvandle::ui
