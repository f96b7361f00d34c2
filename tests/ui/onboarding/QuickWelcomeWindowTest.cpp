// The onboarding window as the program builds it, offscreen: its view loads
// without a QML warning, the window is fixed in size with only a close
// button, and every way of closing it is reported.

#include "MacWelcomeViewModel.h"
#include "QuickWelcomeWindow.h"

#include "support/CoordinatorOnFakes.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace corvandle::ui {
namespace {

QStringList g_warnings;

// The QML engine's warnings (the offscreen platform's own notes are not the view's).
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QLatin1String category(context.category ? context.category : "");
    const bool fromQml = category == QLatin1String("qml") || category == QLatin1String("js") ||
                         message.contains(QLatin1String("qrc:/"));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        g_warnings.append(message);
}

class QuickWelcomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::CoordinatorOnFakes::Setup setup;
        setup.signedIn = false;
        setup.scheduler = &scheduler;
        coordinator = &rig.make(setup);
    }

    std::unique_ptr<QuickWelcomeWindow> build()
    {
        auto view = std::make_unique<MacWelcomeViewModel>(*coordinator, scheduler, [](bool) {});
        // The view loads while the window is built: every warning printed meanwhile counts.
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        auto window = std::make_unique<QuickWelcomeWindow>(std::move(view), [this] { ++closes; });
        window->front();
        qInstallMessageHandler(previous);
        warnings = g_warnings;
        return window;
    }

    test::ManualScheduler scheduler;
    test::CoordinatorOnFakes rig;
    app::CorvandleMacCoordinator* coordinator = nullptr;
    int closes = 0;
    QStringList warnings;
};

TEST_F(QuickWelcomeWindowTest, ShowsTheViewInAFixedWindowWithOnlyACloseButton)
{
    auto window = build();
    QQuickView* view = window->quickView();

    ASSERT_EQ(view->status(), QQuickView::Ready);
    ASSERT_NE(view->rootObject(), nullptr);
    EXPECT_EQ(view->rootObject()->property("model").value<MacWelcomeViewModel*>(), &window->view());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(468, 560));
    EXPECT_EQ(view->minimumSize(), QSize(468, 560)) << "not resizable";
    EXPECT_EQ(view->maximumSize(), QSize(468, 560));
    EXPECT_EQ(view->title(), QStringLiteral("Corvandle"));
    const Qt::WindowFlags flags = view->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint)) << "decorated by the window manager";
}

// On a screen too short for it and its title bar (a laptop's at scale 1.5 or
// 2) the window gets shorter, its page scrolling, and its title bar stays on
// the screen, so that it can still be moved and its footer reached.
TEST(QuickWelcomeWindowPlacement, CentredAndNeverTallerThanTheScreen)
{
    const struct {
        const char* name;
        QRect available;
        QMargins frame;
        QRect expected;
    } cases[] = {
        {"a tall screen", QRect(0, 0, 1280, 800), QMargins(1, 24, 1, 1), QRect(406, 120, 468, 560)},
        {"below a top panel", QRect(0, 28, 1920, 1052), QMargins(1, 24, 1, 1), QRect(726, 274, 468, 560)},
        {"scale 1.5 with a panel", QRect(0, 24, 853, 509), QMargins(1, 24, 1, 1), QRect(193, 48, 468, 484)},
        {"scale 2, no frame known yet", QRect(0, 16, 640, 384), QMargins(), QRect(86, 56, 468, 344)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuickWelcomeWindow::placement(c.available, c.frame), c.expected) << c.name;
}

TEST_F(QuickWelcomeWindowTest, EveryCloseIsReported)
{
    auto closedByCall = build();
    closedByCall->close();
    EXPECT_EQ(closes, 1);

    auto closedByUser = build();
    closedByUser->quickView()->close(); // as the window manager's close button does
    EXPECT_EQ(closes, 2);
}

} // namespace
} // namespace corvandle::ui
