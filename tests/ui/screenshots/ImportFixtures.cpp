#include <QtQml/qqmlextensionplugin.h>

// The fixtures' own QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(CorvandleScreenshotsPlugin)
