/*
 * Tests the message-box form of the move alerts by reading what each box shows and answering it
 * from inside its own modal loop. A zero-delay timer is armed before the blocking call; it fires
 * once the box's event loop runs, records title, icon, non-empty labels with their formats and
 * buttons into a Shown, then runs the case's answer to close the box. Each test then compares the
 * recorded content and the call's result.
 */
#include "integration/MessageBoxMoveAlerts.h"

#include "integration/MoveToApplicationsInstaller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace corvandle::integration {
namespace {

struct Shown {
    QString windowTitle;
    QStringList labels;
    QStringList buttons;
    QList<Qt::TextFormat> formats;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Once the box is up, records what it shows and lets `answer` close it.
void whenShown(Shown& shown, std::function<void(QMessageBox&)> answer)
{
    // The timer can only fire inside the modal loop the alert call blocks in; Shown is captured by
    // reference, so it must outlive that call.
    QTimer::singleShot(0, [&shown, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box is shown";
            return;
        }
        shown.windowTitle = box->windowTitle();
        shown.icon = box->icon();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // Empty labels are skipped for both lists, so labels[i] and formats[i] always describe
            // the same label.
            if (!label->text().isEmpty()) {
                shown.labels.append(label->text());
                shown.formats.append(label->textFormat());
            }
        }
        for (QAbstractButton* button : box->buttons())
            shown.buttons.append(button->text());
        answer(*box);
    });
}

QAbstractButton* buttonShowing(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text)
            return button;
    }
    // Null when no button has exactly that text, which would make the answer below dereference
    // null.
    return nullptr;
}

TEST(MessageBoxMoveAlerts, TheOfferAnswersTrueOnlyForTheMoveButton)
{
    const MoveOffer offer = MoveToApplicationsInstaller::offer(false);
    MessageBoxMoveAlerts alerts;
    // "&" is shown as itself, not taken as a keyboard shortcut marker.
    const QString moveLabel = QStringLiteral("Move to Applications && Relaunch");

    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool moves;
    };
    const Case cases[] = {
        {"move", [&](QMessageBox& box) { buttonShowing(box, moveLabel)->click(); }, true},
        {"not now", [](QMessageBox& box) { buttonShowing(box, QStringLiteral("Not Now"))->click(); }, false},
        {"closed", [](QMessageBox& box) { box.reject(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        whenShown(shown, c.answer);
        // Only the move button answers true; "Not Now" and closing the box both answer false.
        EXPECT_EQ(alerts.confirmMove(offer), c.moves);
        // Buttons are checked in order, the move button first.
        EXPECT_EQ(shown.buttons, (QStringList{moveLabel, QStringLiteral("Not Now")}));
        EXPECT_TRUE(shown.labels.contains(offer.title));
        EXPECT_TRUE(shown.labels.contains(offer.text));
        EXPECT_EQ(shown.icon, QMessageBox::Information);
    }
}

TEST(MessageBoxMoveAlerts, TheFailureShowsItsTextAsPlainText)
{
    MessageBoxMoveAlerts alerts;
    const QString text = MoveToApplicationsInstaller::failureText(
        false, QStringLiteral("The folder \"/home/<b>ann</b>/Applications\" could not be created."));
    Shown shown;
    whenShown(shown, [](QMessageBox& box) { box.accept(); });
    alerts.showMoveFailure(MoveToApplicationsInstaller::failureTitle(false), text);

    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    const qsizetype index = shown.labels.indexOf(text);
    ASSERT_GE(index, 0) << shown.labels.join(u'|').toStdString();
    // Plain text format shows the tags in the path literally rather than as markup.
    EXPECT_EQ(shown.formats[index], Qt::PlainText);
    EXPECT_TRUE(shown.labels.contains(QStringLiteral("Could Not Move Automatically")));
}

} // namespace
} // namespace corvandle::integration
