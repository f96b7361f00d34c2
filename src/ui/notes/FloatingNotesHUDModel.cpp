/*
 * Exposes the recording coordinator's state to the notes panel. Every read-only property is
 * computed on demand from the coordinator and its audio engine, and the one recordingChanged
 * signal, relayed from four coordinator signals, makes the view reread them all. The note draft is
 * the only state kept here, and its signal covers both noteDraft and returnButtonShown. Actions
 * are forwarded to the coordinator; stop is queued rather than run in place.
 */
#include "ui/notes/FloatingNotesHUDModel.h"

#include "app/CorvandleMacCoordinator.h"
#include "library/SharedTexts.h"

#include <algorithm>

namespace corvandle::ui {

FloatingNotesHUDModel::FloatingNotesHUDModel(app::CorvandleMacCoordinator& coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
    using Coordinator = app::CorvandleMacCoordinator;
    // The coordinator's `changed` carries every service's change, the
    // engine's clock and levels among them.
    for (const auto signal : {&Coordinator::changed, &Coordinator::activeMeetingTitleChanged,
                              &Coordinator::liveNotesChanged, &Coordinator::captureMicrophoneChanged})
        connect(&m_coordinator, signal, this, &FloatingNotesHUDModel::recordingChanged);
}

FloatingNotesHUDModel::~FloatingNotesHUDModel() = default;

qreal FloatingNotesHUDModel::meterFillHeight(bool active, float level)
{
    if (!active)
        return kMeterStub;
    // Example: level 0.5 gives 6.0, while level 0.1 gives 1.2, which is raised to 2.5. The level
    // is not clamped here, so a level above 1 goes past 12.
    return std::max(static_cast<double>(level) * kMeterHeight, kMeterStub);
}

bool FloatingNotesHUDModel::paused() const
{
    return m_coordinator.audioEngine().isPaused();
}

QString FloatingNotesHUDModel::elapsedText() const
{
    return library::formatDuration(m_coordinator.audioEngine().elapsedSeconds());
}

bool FloatingNotesHUDModel::systemMeterActive() const
{
    return m_coordinator.audioEngine().systemAudioTapActive();
}

qreal FloatingNotesHUDModel::systemMeterHeight() const
{
    return meterFillHeight(systemMeterActive(), m_coordinator.audioEngine().systemAudioLevel());
}

bool FloatingNotesHUDModel::micMeterActive() const
{
    return m_coordinator.captureMicrophone();
}

qreal FloatingNotesHUDModel::micMeterHeight() const
{
    return meterFillHeight(micMeterActive(), m_coordinator.audioEngine().micLevel());
}

QString FloatingNotesHUDModel::title() const
{
    return m_coordinator.activeMeetingTitle();
}

QString FloatingNotesHUDModel::pauseSymbol() const
{
    // The symbol names the action the button would take: play while paused, pause while recording.
    return paused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString FloatingNotesHUDModel::pauseToolTip() const
{
    return paused() ? qtTrId("recorder.resume") : qtTrId("recorder.pause");
}

QString FloatingNotesHUDModel::bookmarkText() const
{
    const auto count = m_coordinator.liveNotes().size();
    // Example: with no notes the translated bookmark label shows; with three notes it shows "3".
    return count == 0 ? qtTrId("notes.bookmark") : QString::number(count);
}

void FloatingNotesHUDModel::setNoteDraft(const QString& draft)
{
    // An equal draft emits nothing, so clearing an already empty draft after a submit stays
    // silent.
    if (draft == m_noteDraft)
        return;
    m_noteDraft = draft;
    emit noteDraftChanged();
}

bool FloatingNotesHUDModel::returnButtonShown() const
{
    // A draft of only spaces or newlines counts as empty.
    return !m_noteDraft.trimmed().isEmpty();
}

void FloatingNotesHUDModel::togglePause()
{
    m_coordinator.togglePause();
}

void FloatingNotesHUDModel::stop()
{
    // A task that nobody keeps, run after the tap has been handled.
    QMetaObject::invokeMethod(
        &m_coordinator,
        [coordinator = &m_coordinator] {
            // The returned value is dropped; the outcome reaches the view only through the
            // coordinator's signals.
            auto stopping = coordinator->stopRecording();
            Q_UNUSED(stopping);
        },
        Qt::QueuedConnection);
}

void FloatingNotesHUDModel::addBookmark()
{
    m_coordinator.addBookmark();
}

void FloatingNotesHUDModel::submitNote()
{
    // The draft clears only when the coordinator reports that it added the note; on false the text
    // stays for another try.
    if (m_coordinator.addLiveNote(m_noteDraft))
        setNoteDraft(QString());
}

} // namespace corvandle::ui
