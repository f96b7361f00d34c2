// The floating notes panel while recording: no notes, three notes, paused,
// and a title longer than its row.

#include "ScreenshotFixtures.h"
#include "ScreenshotInteraction.h"
#include "support/CoordinatorOnFakes.h"
#include "ui/notes/FloatingNotesHUDModel.h"

namespace {

using corvandle::test::CoordinatorOnFakes;
using corvandle::test::ScreenshotFixture;
using corvandle::ui::FloatingNotesHUDModel;

const QUrl kView(QStringLiteral("qrc:/qt/qml/Corvandle/Views/notes/FloatingNotesHUDView.qml"));

// A recording on fakes and the panel's model over it; the model goes first.
class Recording : public QObject {
public:
    // Parented to owner, so the rig and model live as long as the shot: a coordinator is made, a
    // recording started under title and ticked once, and only then is the model built over it.
    explicit Recording(QObject& owner, const QString& title)
        : QObject(&owner)
    {
        rig.make();
        rig.startRecording(title);
        rig.tick(7.4, 0.35f, 0.7f);
        model = new FloatingNotesHUDModel(rig.coordinator());
    }
    // The destructor body runs before the members are destroyed, so the model is deleted while the
    // rig it reads still exists.
    ~Recording() override { delete model; }

    QVariantMap properties() const { return {{QStringLiteral("model"), QVariant::fromValue(model)}}; }

    CoordinatorOnFakes rig;
    FloatingNotesHUDModel* model = nullptr;
};

const ScreenshotFixture kNoNotes{QStringLiteral("notes-panel-empty"), kView, [](QObject& owner) {
    return (new Recording(owner, QStringLiteral("Weekly sync")))->properties();
}};

const ScreenshotFixture kThreeNotes{QStringLiteral("notes-panel-three-notes"), kView, [](QObject& owner) {
    auto* recording = new Recording(owner, QStringLiteral("Weekly sync"));
    // Two notes with a bookmark between them, plus an unsent draft left in the panel's input.
    recording->rig.coordinator().addLiveNote(QStringLiteral("Budget approved"));
    recording->rig.coordinator().addBookmark();
    recording->rig.coordinator().addLiveNote(QStringLiteral("Ship on Friday"));
    recording->model->setNoteDraft(QStringLiteral("Follow up with"));
    return recording->properties();
}};

const ScreenshotFixture kPaused{QStringLiteral("notes-panel-paused"), kView, [](QObject& owner) {
    auto* recording = new Recording(owner, QStringLiteral("Weekly sync"));
    // Toggled once after the start, so the shot shows the recording paused.
    recording->rig.coordinator().togglePause();
    return recording->properties();
}};

const ScreenshotFixture kLongTitle{QStringLiteral("notes-panel-long-title"), kView, [](QObject& owner) {
    return (new Recording(owner, QStringLiteral("Quarterly planning with the design, research and platform teams")))
        ->properties();
}};

// By keyboard: Tab has reached the stop pill.
const ScreenshotFixture kStopFocused{
    QStringLiteral("notes-panel-focus-stop"), kView,
    [](QObject& owner) { return (new Recording(owner, QStringLiteral("Weekly sync")))->properties(); },
    [](QQuickWindow& window) {
        // Runs on the shown window; Tab moves the focus until it reaches the item named stopPill.
        corvandle::test::shots::focusByTab(corvandle::test::shots::item(window, "stopPill"));
    }};

} // namespace
