// The floating notes panel's real window (QuickNotesPanel with its QML view
// and view model) over the coordinator on fakes (CoordinatorOnFakes), driven
// by real key presses and clicks, offscreen. Any QML warning fails the test.

#include "shell/QuickNotesPanel.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"
#include "ui/ViewEngine.h"
#include "ui/notes/FloatingNotesHUDModel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace corvandle::shell {
namespace {

using ui::FloatingNotesHUDModel;

// The cases pin the fill height: an active track at level 0 and at 0.1 both get the 2.5 stub, so
// small levels never fall below it; 0.5 gives 6.0 and 1.0 gives 12.0; an inactive track stays at
// the stub even at level 1.0.
TEST(FloatingNotesHUDModel, AMeterFillsByTheLevelWithAStubAndOnlyWhileItsTrackRecords)
{
    const struct {
        bool active;
        float level;
        qreal height;
    } cases[] = {
        {true, 0.0f, 2.5}, {true, 0.1f, 2.5}, {true, 0.5f, 6.0}, {true, 1.0f, 12.0},
        {false, 0.0f, 2.5}, {false, 1.0f, 2.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FloatingNotesHUDModel::meterFillHeight(c.active, c.level), c.height)
            << "active " << c.active << ", level " << c.level;
}

// Each test gets a prepared engine whose warnings are collected, and a rig whose recording is
// already running before any panel is shown.
class NotesPanel : public testing::Test {
protected:
    void SetUp() override
    {
        ui::prepareEngine(m_engine);
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                m_warnings << warning.toString();
        });
        m_rig.make();
        // The running recording named here is the title ShowsTheRecordingAndItsPause expects in
        // the panel.
        m_rig.startRecording(QStringLiteral("Weekly sync"));
    }
    void TearDown() override
    {
        // The panel goes before the check, so a warning its QML gives while it is torn down still
        // fails the test.
        m_panel.reset();
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join(u'\n').toStdString();
    }

    // Each call builds a new panel, replacing any earlier one; it is brought to front and
    // activated so key clicks reach it, then waited on until the window is exposed.
    QuickNotesPanel& showPanel()
    {
        m_panel = std::make_unique<QuickNotesPanel>(m_engine, m_rig.coordinator());
        m_panel->orderFront();
        m_panel->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
        return *m_panel;
    }

    QQuickItem* item(const char* name) const
    {
        // Items are found by objectName among the root object's descendants.
        QQuickItem* found = m_panel->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    FloatingNotesHUDModel& model() const
    {
        // The view model is read back from the root object's "model" property, as the QML holds
        // it.
        return *m_panel->rootObject()->property("model").value<FloatingNotesHUDModel*>();
    }
    QStringList noteTexts() const
    {
        QStringList texts;
        // Notes come from the coordinator, in its order, so a test checks what was stored rather
        // than what the panel draws.
        for (const auto& note : m_rig.coordinator().liveNotes())
            texts << note.text;
        return texts;
    }
    void type(const QString& text)
    {
        // Focus is forced into the note field first, so typed characters land there whatever
        // control had focus before.
        item("noteField")->forceActiveFocus();
        for (const QChar character : text)
            QTest::keyClick(m_panel.get(), character.toLatin1());
    }
    // Where the item is once its row is laid out, as a user sees it.
    void click(const char* name)
    {
        // Until the pending polish has run, the item may still sit at its old position and the
        // click would land elsewhere.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(m_panel.get()));
        QQuickItem* target = item(name);
        QTest::mouseClick(m_panel.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // Members are destroyed in reverse order: the panel goes before the engine its QML runs in,
    // and the rig outlives both.
    test::CoordinatorOnFakes m_rig;
    QQmlEngine m_engine;
    std::unique_ptr<QuickNotesPanel> m_panel;
    QStringList m_warnings;
};

TEST_F(NotesPanel, ReturnAddsTheTrimmedDraftAsANoteAndEmptiesTheField)
{
    showPanel();
    EXPECT_EQ(item("bookmarkText")->property("text").toString(), QStringLiteral("Bookmark"));
    EXPECT_FALSE(item("returnButton")->isVisible());

    type(QStringLiteral("   "));
    EXPECT_FALSE(item("returnButton")->isVisible()) << "white space only shows no return button";
    QTest::keyClick(m_panel.get(), Qt::Key_Return);
    EXPECT_TRUE(noteTexts().isEmpty());
    EXPECT_EQ(item("noteField")->property("text").toString(), QStringLiteral("   ")) << "the spaces stay";

    // The three spaces left from before stay in front, so the field holds "   Design review  " and
    // the note is stored trimmed as "Design review".
    type(QStringLiteral("Design review  "));
    EXPECT_TRUE(item("returnButton")->isVisible());
    QTest::keyClick(m_panel.get(), Qt::Key_Return);
    EXPECT_EQ(noteTexts(), QStringList{QStringLiteral("Design review")});
    EXPECT_EQ(item("noteField")->property("text").toString(), QString());
    EXPECT_FALSE(item("returnButton")->isVisible());

    // The return button does the same; the bookmark pill adds a bookmark.
    type(QStringLiteral("  Budget "));
    click("returnButton");
    click("bookmarkPill");
    // The bookmark pill adds a note with empty text; with three notes, two typed and one bookmark,
    // its label reads "3" instead of "Bookmark".
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Design review"), QStringLiteral("Budget"), QString()}));
    EXPECT_EQ(item("bookmarkText")->property("text").toString(), QStringLiteral("3"));
}

TEST_F(NotesPanel, ShowsTheRecordingAndItsPause)
{
    // An elapsed time of 7.3 seconds is shown as "00:07", the fraction dropped.
    m_rig.tick(7.3, 0.0f, 1.0f);
    showPanel();
    EXPECT_EQ(item("elapsed")->property("text").toString(), QStringLiteral("00:07"));
    EXPECT_EQ(item("title")->property("text").toString(), QStringLiteral("Weekly sync"));
    // Whether the title is truncated is only settled once its layout has been polished.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(m_panel.get()));
    EXPECT_FALSE(item("title")->property("truncated").toBool()) << "a title that fits is not cut";
    EXPECT_TRUE(model().micMeterActive());
    EXPECT_GT(model().micMeterHeight(), FloatingNotesHUDModel::kMeterStub);
    EXPECT_EQ(model().pauseSymbol(), QStringLiteral("pause.fill"));

    click("pauseButton");
    EXPECT_TRUE(m_rig.coordinator().audioEngine().isPaused());
    EXPECT_EQ(model().pauseSymbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(model().pauseToolTip(), QStringLiteral("Resume"));

    // The microphone track switched off: its meter shows the track only.
    m_rig.coordinator().setCaptureMicrophone(false);
    EXPECT_FALSE(model().micMeterActive());
    EXPECT_DOUBLE_EQ(model().micMeterHeight(), FloatingNotesHUDModel::kMeterStub);
}

TEST_F(NotesPanel, TheStopPillStopsTheRecordingAfterTheClick)
{
    showPanel();
    click("stopPill");
    // The stop lands after the click returns, so the test polls for it instead of checking at
    // once.
    EXPECT_TRUE(test::waitUntil([&] { return !m_rig.coordinator().audioEngine().isRecording(); }));
}

// By keyboard alone: from the note field Tab goes round every control of the
// panel, each showing its focus ring while it has the focus, and Space or
// Return presses the one that has it.
TEST_F(NotesPanel, TabGoesRoundEveryControlAndSpaceOrReturnPressesIt)
{
    QuickNotesPanel& panel = showPanel();
    type(QStringLiteral("Budget"));
    ASSERT_TRUE(item("returnButton")->isVisible());
    const auto focused = [&] { return panel.activeFocusItem(); };

    // Tab steps from the note field through these in order and comes back to it on the fifth
    // press.
    const char* order[] = {"returnButton", "pauseButton", "stopPill", "bookmarkPill", "noteField"};
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(&panel, key);
            // Backtab walks the same ring the other way: for i = 0..4, (8 - i) % 5 gives 3, 2, 1,
            // 0, 4, i.e. bookmarkPill, stopPill, pauseButton, returnButton, then noteField.
            const char* name = order[key == Qt::Key_Tab ? i : (8 - i) % 5];
            QQuickItem* expected = item(name);
            EXPECT_EQ(focused(), expected) << name << " after " << i + 1 << (key == Qt::Key_Tab ? " Tabs" : " Backtabs");
            // The note field is left out, since only the buttons and pills are checked for a focus
            // ring.
            if (expected != item("noteField")) {
                const auto* ring = expected->findChild<QQuickItem*>(QStringLiteral("focusRing"));
                ASSERT_NE(ring, nullptr) << name;
                EXPECT_TRUE(ring->isVisible()) << name;
            }
        }
    }

    // Return on the focused bookmark pill, Space on the pause button.
    item("bookmarkPill")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&panel, Qt::Key_Return);
    // Return on the bookmark pill adds one note with empty text, as a click on it does.
    EXPECT_EQ(noteTexts(), QStringList{QString()});
    item("pauseButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_TRUE(m_rig.coordinator().audioEngine().isPaused());
    item("stopPill")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&panel, Qt::Key_Return);
    // As with a click, the stop comes after the key press, so it is polled for.
    EXPECT_TRUE(test::waitUntil([&] { return !m_rig.coordinator().audioEngine().isRecording(); }));
}

} // namespace
} // namespace corvandle::shell
