#include "ui/ViewEngine.h"

#include "ui/SymbolImages.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// The views' module is linked in statically.
Q_IMPORT_QML_PLUGIN(CorvandleViewsPlugin)

namespace corvandle::ui {

void prepareEngine(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QLatin1String(SymbolImages::kProviderName), new SymbolImageProvider);
}

} // namespace corvandle::ui
