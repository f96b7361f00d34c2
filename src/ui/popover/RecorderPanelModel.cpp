/*
 * Publishes the engine's recording state and the coordinator's recorder error for the panel. It
 * owns the record card and live card models as its children, and both are built on the same
 * coordinator. refresh runs at construction and on each coordinator observation.
 */
#include "RecorderPanelModel.h"

#include "CoordinatorChanges.h"

#include "app/CorvandleMacCoordinator.h"
#include "common/Publish.h"

namespace corvandle::ui {

RecorderPanelModel::RecorderPanelModel(app::CorvandleMacCoordinator& coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_recordCard(new RecordCardModel(coordinator, this))
    , m_liveCard(new LiveCardModel(coordinator, this))
{
    observeCoordinator(coordinator, this, [this] { refresh(); });
    refresh();
}

void RecorderPanelModel::refresh()
{
    publish(this, m_isRecording, m_coordinator.audioEngine().isRecording(), &RecorderPanelModel::isRecordingChanged);
    // An absent message is published as an empty string, which the view takes as no error row.
    publish(this, m_errorMessage, m_coordinator.recorderErrorMessage().value_or(QString()),
            &RecorderPanelModel::errorMessageChanged);
}

void RecorderPanelModel::dismissErrorMessage()
{
    // Only the coordinator's message is cleared; the empty row follows from the next refresh.
    m_coordinator.setRecorderErrorMessage(std::nullopt);
}

} // namespace corvandle::ui
