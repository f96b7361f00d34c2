// Runs the views' Quick tests (tst_*.qml) offscreen, each engine set up like
// the program's. Any QML warning during the run (a binding or reference error,
// a misspelt property, an image the provider could not make) fails the run:
// QML runtime faults are only warnings, and QtTest only prints them.

#include "common/Texts.h"
#include "ui/ViewEngine.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <cstdio>

// The views' test rigs (Corvandle.Testing) are linked in statically.
Q_IMPORT_QML_PLUGIN(CorvandleTestingPlugin)

namespace {

int g_warnings = 0;

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        if (!corvandle::texts::install(corvandle::texts::Language::English))
            qFatal("the interface texts are missing from the build");
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        corvandle::ui::prepareEngine(*engine);
        // The engine still prints each warning; QtTest shows it in its test's context.
        connect(engine, &QQmlEngine::warnings, engine,
                [](const QList<QQmlError>& warnings) { g_warnings += static_cast<int>(warnings.size()); });
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Setup setup;
    const int status = quick_test_main_with_setup(argc, argv, "corvandle_views", QUICK_TEST_SOURCE_DIR, &setup);
    if (status == 0 && g_warnings > 0) {
        std::fprintf(stderr, "corvandle: %d warning(s) during the run: failing it\n", g_warnings);
        return 1;
    }
    return status;
}

#include "QuickTestMain.moc"
