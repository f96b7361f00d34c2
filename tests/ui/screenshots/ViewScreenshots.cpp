// Renders the named view fixtures offscreen to PNG, each in light and dark and
// in English and Chinese, for people to look at.
//
//   view-screenshots OUTPUT_FOLDER [FIXTURE...]   render all, or the named ones
//   view-screenshots --list                       print the fixture names
//
// Exits 1 when a fixture is unknown, a view does not load, a PNG cannot be
// written, or QML warned while rendering.

#include "ScreenshotFixtures.h"
#include "common/Texts.h"
#include "ui/ViewEngine.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <cstdio>
#include <memory>

using corvandle::test::ScreenshotFixture;
using corvandle::texts::Language;

namespace {

struct Scheme {
    const char* name;
    QColor window;
    QColor text;
};

const Scheme kSchemes[] = {
    {"light", QColor(236, 236, 236), QColor(0, 0, 0)},
    {"dark", QColor(50, 50, 50), QColor(255, 255, 255)},
};

struct LanguageChoice {
    const char* name;
    Language language;
};

const LanguageChoice kLanguages[] = {
    {"en", Language::English},
    {"zh_CN", Language::SimplifiedChinese},
};

QPalette paletteFor(const Scheme& scheme)
{
    QPalette palette;
    palette.setColor(QPalette::Window, scheme.window);
    palette.setColor(QPalette::Base, scheme.window.lighter(110));
    palette.setColor(QPalette::Button, scheme.window);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, scheme.text);
    return palette;
}

// Text that wraps, lists that lay out their rows and layouts polished in the
// first frame change the root's size after the first pass: lets the window
// follow, frame by frame, until it holds still at the root's size.
void settle(QQuickView& view)
{
    QCoreApplication::processEvents();
    for (int frame = 0; frame < 10; ++frame) {
        const QSize before = view.size();
        view.grabWindow();
        QCoreApplication::processEvents();
        if (view.size() == before && view.size() == view.rootObject()->size().toSize())
            break;
    }
}

// One shot; false with a message on stderr when it failed.
bool render(const ScreenshotFixture& fixture, const Scheme& scheme, const LanguageChoice& language,
            const QDir& output, int& warnings)
{
    const QString file = output.filePath(
        QStringLiteral("%1-%2-%3.png").arg(fixture.name, QLatin1String(scheme.name), QLatin1String(language.name)));
    QGuiApplication::setPalette(paletteFor(scheme));
    if (!corvandle::texts::install(language.language)) {
        std::fputs("view-screenshots: the interface texts are missing from the build\n", stderr);
        return false;
    }

    QObject owner;
    const QVariantMap properties = fixture.setUp ? fixture.setUp(owner) : QVariantMap();
    // The view and its engine go before the fixture's objects they bind to.
    QQmlEngine engine;
    corvandle::ui::prepareEngine(engine);
    QObject::connect(&engine, &QQmlEngine::warnings,
                     [&warnings](const QList<QQmlError>& list) { warnings += static_cast<int>(list.size()); });
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setColor(scheme.window);
    view->setInitialProperties(properties);
    view->setSource(fixture.view);
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        std::fprintf(stderr, "view-screenshots: %s did not load\n", qPrintable(fixture.name));
        return false;
    }
    view->show();
    settle(*view);
    if (fixture.interact) {
        fixture.interact(*view);
        settle(*view);
    }
    const QImage image = view->grabWindow();
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "view-screenshots: could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto fixtures = ScreenshotFixture::all();

    if (arguments == QStringList{QStringLiteral("--list")}) {
        for (const ScreenshotFixture* fixture : fixtures)
            std::printf("%s\n", qPrintable(fixture->name));
        return 0;
    }
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: view-screenshots OUTPUT_FOLDER [FIXTURE...] | --list\n", stderr);
        return 2;
    }

    QDir output(arguments.first());
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "view-screenshots: cannot create %s\n", qPrintable(arguments.first()));
        return 1;
    }
    const QStringList wanted = arguments.mid(1);
    for (const QString& name : wanted) {
        if (std::none_of(fixtures.begin(), fixtures.end(), [&](const auto* f) { return f->name == name; })) {
            std::fprintf(stderr, "view-screenshots: no fixture named %s\n", qPrintable(name));
            return 1;
        }
    }

    bool ok = true;
    int warnings = 0;
    for (const ScreenshotFixture* fixture : fixtures) {
        if (!wanted.isEmpty() && !wanted.contains(fixture->name))
            continue;
        for (const Scheme& scheme : kSchemes)
            for (const LanguageChoice& language : kLanguages)
                ok = render(*fixture, scheme, language, output, warnings) && ok;
    }
    if (warnings > 0) {
        std::fprintf(stderr, "view-screenshots: %d QML warning(s) while rendering\n", warnings);
        ok = false;
    }
    return ok ? 0 : 1;
}
