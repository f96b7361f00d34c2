/*
 * Mirrors the coordinator and its audio engine into cached properties for the live card. refresh()
 * runs on construction and on each coordinator change. The note field is local state that is
 * submitted through the coordinator.
 */
#include "LiveCardModel.h"

#include "CoordinatorChanges.h"

#include "app/CorvandleMacCoordinator.h"
#include "common/Publish.h"
#include "library/SharedTexts.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace corvandle::ui {

LiveCardModel::NoteRow LiveCardModel::noteRow(const library::MacLiveNote& note)
{
    const QString text = note.text.trimmed();
    // Only the blank check uses the trimmed text; a non-blank note keeps its white space.
    return {library::formatDuration(note.elapsedSeconds), text.isEmpty() ? qtTrId("notes.bookmarked") : note.text};
}

QList<LiveCardModel::NoteRow> LiveCardModel::lastNoteRows(const QList<library::MacLiveNote>& notes)
{
    QList<NoteRow> rows;
    // Starts three from the end: five notes give rows for indices 2, 3 and 4, and two notes start
    // at 0.
    for (qsizetype i = std::max<qsizetype>(0, notes.size() - 3); i < notes.size(); ++i)
        rows.append(noteRow(notes[i]));
    return rows;
}

double LiveCardModel::meterBarWidth(double areaWidth, double level, bool active)
{
    constexpr double kStub = 3.0;
    // A NaN or infinite level counts as silence. In a 200-wide area, 0.4 gives 80, 1.5 clamps to
    // 200, and an inactive meter gives the 3 stub.
    const double share = active && std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    return std::max(kStub, std::max(0.0, areaWidth) * share);
}

LiveCardModel::LiveCardModel(app::CorvandleMacCoordinator& coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
    observeCoordinator(coordinator, this, [this] { refresh(); });
    // Fills the cache at once; the observer alone would leave it empty until the first change.
    refresh();
}

void LiveCardModel::refresh()
{
    const audio::MacAudioCaptureEngine& engine = m_coordinator.audioEngine();
    publish(this, m_isPaused, engine.isPaused(), &LiveCardModel::isPausedChanged);
    publish(this, m_elapsedText, library::formatDuration(engine.elapsedSeconds()), &LiveCardModel::elapsedTextChanged);
    publish(this, m_title, m_coordinator.activeMeetingTitle(), &LiveCardModel::titleChanged);
    const bool systemActive = engine.systemAudioTapActive();
    const bool microphoneActive = m_coordinator.captureMicrophone();
    const double systemLevel = engine.systemAudioLevel();
    const double microphoneLevel = engine.micLevel();
    // The four meter values share one signal, emitted once when any of them differs.
    if (systemActive != m_systemMeterActive || microphoneActive != m_microphoneMeterActive
        || systemLevel != m_systemLevel || microphoneLevel != m_microphoneLevel) {
        m_systemMeterActive = systemActive;
        m_microphoneMeterActive = microphoneActive;
        m_systemLevel = systemLevel;
        m_microphoneLevel = microphoneLevel;
        emit metersChanged();
    }
    publish(this, m_lastNotes, lastNoteRows(m_coordinator.liveNotes()), &LiveCardModel::lastNotesChanged);
}

QVariantList LiveCardModel::lastNotes() const
{
    QVariantList list;
    for (const NoteRow& row : m_lastNotes)
        list.append(QVariantMap{{QStringLiteral("time"), row.time}, {QStringLiteral("text"), row.text}});
    return list;
}

void LiveCardModel::setNoteInput(const QString& text)
{
    publish(this, m_noteInput, text, &LiveCardModel::noteInputChanged);
}

void LiveCardModel::showNotesPanel()
{
    if (m_coordinator.audioEngine().isRecording())
        m_coordinator.notesPanel().show();
}

void LiveCardModel::addBookmark()
{
    m_coordinator.addBookmark();
}

void LiveCardModel::submitNote()
{
    // The field is cleared only when the coordinator accepts the note.
    if (m_coordinator.addLiveNote(m_noteInput))
        setNoteInput(QString());
}

void LiveCardModel::togglePause()
{
    m_coordinator.togglePause();
}

void LiveCardModel::stop()
{
    m_coordinator.requestStopRecording();
}

} // namespace corvandle::ui
