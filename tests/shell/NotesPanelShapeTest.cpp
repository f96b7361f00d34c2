// The notes panel's rounded corners as the X server cuts them, at scale 1 and
// at scale 2 (a child program shows the panel at each, since the scale is the
// process's): their steps are one screen pixel wide at both, where a shape in
// logical pixels would step two pixels at a time at scale 2.

#include "shell/QuickNotesPanel.h"

#include <QProcess>
#include <QRegion>
#include <QSet>

#include <gtest/gtest.h>

namespace corvandle::shell {
namespace {

// How many different widths the rows of the top `rows` device pixels of
// `region` have: a corner drawn in whole logical pixels at scale s has at
// most radius x 1 of them however many rows it spans.
int distinctRowWidths(const QRegion& region, int rows)
{
    QSet<int> widths;
    for (int y = 0; y < rows; ++y)
        widths.insert((region & QRect(0, y, region.boundingRect().right() + 1, 1)).boundingRect().width());
    return static_cast<int>(widths.size());
}

TEST(NotesPanelOutline, StepsOneDevicePixelAtEveryScale)
{
    const QSize panel(332, 112);
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        const QRegion outline = QuickNotesPanel::outline(panel, ratio);
        const int radius = qRound(QuickNotesPanel::kCornerRadius * ratio);
        EXPECT_EQ(outline.boundingRect(), QRect(QPoint(0, 0), panel * ratio)) << ratio;
        EXPECT_FALSE(outline.contains(QPoint(0, 0))) << "the corner is cut at " << ratio;
        EXPECT_TRUE(outline.contains(QPoint(radius, 0))) << ratio;
        EXPECT_TRUE(outline.contains(QPoint(0, radius))) << ratio;
        EXPECT_GT(distinctRowWidths(outline, radius), QuickNotesPanel::kCornerRadius * (ratio > 1 ? 1 : 0.5))
            << "steps of more than one pixel at " << ratio;
    }
}

struct Shown {
    QSize window;
    QRegion shape;
};

// The panel shown by the child at `scale`; the shape the X server holds.
std::optional<Shown> shownAt(const char* scale)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(CORVANDLE_NOTES_PANEL_SHAPE_CHILD), {});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << "the child failed: " << child.readAllStandardError().toStdString();
        return std::nullopt;
    }
    Shown shown;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "window" && fields.size() == 3)
            shown.window = QSize(fields[1].toInt(), fields[2].toInt());
        else if (fields.value(0) == "rect" && fields.size() == 5)
            shown.shape += QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt());
    }
    return shown;
}

TEST(NotesPanelShape, TheXServerCutsTheCornersInScreenPixels)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server";
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        const auto shown = shownAt(scale);
        ASSERT_TRUE(shown);
        const qreal ratio = QByteArray(scale).toDouble();
        ASSERT_EQ(shown->window.width(), qRound(332 * ratio));
        EXPECT_TRUE(shown->shape == QuickNotesPanel::outline(shown->window / ratio, ratio))
            << "the X server holds " << shown->shape.rectCount() << " rectangles in "
            << shown->shape.boundingRect().width() << " x " << shown->shape.boundingRect().height();
        EXPECT_GT(distinctRowWidths(shown->shape, qRound(QuickNotesPanel::kCornerRadius * ratio)),
                  QuickNotesPanel::kCornerRadius * (ratio > 1 ? 1 : 0.5));
    }
}

} // namespace
} // namespace corvandle::shell
