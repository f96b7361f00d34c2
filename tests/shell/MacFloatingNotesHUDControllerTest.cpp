/*
 * Tests MacFloatingNotesHUDController against a fake panel factory, with the usable screen area
 * supplied by a callback. Each FakePanel writes what happens to it into a PanelRecord that the
 * factory owns, so a record can still be read after the controller has destroyed its panel. The
 * tests check that show builds a panel only when none exists and otherwise just fronts it, and
 * that hide fronts nothing and destroys the panel. A later show then builds a fresh panel at
 * notesPanelPosition of the area.
 */
#include "shell/MacFloatingNotesHUDController.h"
#include "shell/WindowPlacement.h"

#include "GeometryPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvandle::shell;

namespace {

// Each panel the controller builds, as the user sees it.
struct PanelRecord {
    // Set by moveTo, or directly by a test to stand for the user dragging the panel.
    QPoint position;
    bool inFront = false;
    int frontings = 0;
    // Set by FakePanel's destructor, which is how a test sees that hide dropped the panel.
    bool destroyed = false;
    QString draft; // what the user typed into this panel's note field
};

class FakePanel final : public NotesPanelWindow {
public:
    explicit FakePanel(PanelRecord& record) : m_record(record) {}
    ~FakePanel() override { m_record.destroyed = true; }
    void moveTo(const QPoint& topLeft) override { m_record.position = topLeft; }
    void orderFront() override
    {
        m_record.inFront = true;
        ++m_record.frontings;
    }
    void orderOut() override { m_record.inFront = false; }

private:
    PanelRecord& m_record;
};

class FakePanelFactory final : public NotesPanelWindowFactory {
public:
    // Records are appended in build order, so panels[1] is the panel built after panels[0] was
    // dropped.
    std::unique_ptr<NotesPanelWindow> makePanel() override
    {
        panels.push_back(std::make_unique<PanelRecord>());
        return std::make_unique<FakePanel>(*panels.back());
    }
    std::vector<std::unique_ptr<PanelRecord>> panels;
};

// The area the controller's callback reports; a fresh panel must land at notesPanelPosition of it.
const QRect kArea(0, 27, 1440, 873);

TEST(FloatingNotesHUDController, ShowBuildsOnePanelAtTheTopRightAndShowAgainOnlyFrontsIt)
{
    FakePanelFactory factory;
    MacFloatingNotesHUDController controller(factory, [] { return std::optional<QRect>(kArea); });
    EXPECT_EQ(controller.panel(), nullptr);

    controller.show();
    ASSERT_EQ(factory.panels.size(), 1u);
    PanelRecord& panel = *factory.panels[0];
    EXPECT_EQ(panel.position, notesPanelPosition(kArea));
    EXPECT_TRUE(panel.inFront);
    EXPECT_NE(controller.panel(), nullptr);

    // The user drags it away and types; a show fronts it where it is.
    panel.position = QPoint(40, 600);
    panel.draft = QStringLiteral("half a note");
    controller.show();
    EXPECT_EQ(factory.panels.size(), 1u);
    EXPECT_EQ(panel.position, QPoint(40, 600));
    EXPECT_EQ(panel.draft, QStringLiteral("half a note"));
    // Two frontings, one from each show, on the same record: the second show built no panel.
    EXPECT_EQ(panel.frontings, 2);
}

TEST(FloatingNotesHUDController, HideDropsThePanelAndTheNextShowBuildsAFreshOneAtTheCorner)
{
    FakePanelFactory factory;
    MacFloatingNotesHUDController controller(factory, [] { return std::optional<QRect>(kArea); });
    controller.show();
    factory.panels[0]->position = QPoint(40, 600);

    controller.hide();
    EXPECT_FALSE(factory.panels[0]->inFront);
    EXPECT_TRUE(factory.panels[0]->destroyed);
    EXPECT_EQ(controller.panel(), nullptr);

    controller.show();
    ASSERT_EQ(factory.panels.size(), 2u);
    EXPECT_EQ(factory.panels[1]->position, notesPanelPosition(kArea));
    EXPECT_TRUE(factory.panels[1]->draft.isEmpty());
    EXPECT_TRUE(factory.panels[1]->inFront);
}

TEST(FloatingNotesHUDController, HideWithoutAPanelDoesNothing)
{
    FakePanelFactory factory;
    MacFloatingNotesHUDController controller(factory, [] { return std::optional<QRect>(kArea); });
    controller.hide();
    controller.hide();
    EXPECT_TRUE(factory.panels.empty());
}

TEST(FloatingNotesHUDController, WithoutAScreenThePanelStaysAtTheOrigin)
{
    FakePanelFactory factory;
    // With no area, the controller places nothing, and the panel stays at the record's default
    // origin, yet it is still fronted.
    MacFloatingNotesHUDController controller(factory, [] { return std::optional<QRect>(); });
    controller.show();
    ASSERT_EQ(factory.panels.size(), 1u);
    EXPECT_EQ(factory.panels[0]->position, QPoint(0, 0));
    EXPECT_TRUE(factory.panels[0]->inFront);
}

} // namespace
