#pragma once

// The recorder panel a signed-in user sees: the recorder's error row, and the
// record card or, while the engine records, the live card in its place.
//
// Main thread only.

#include "LiveCardModel.h"
#include "RecordCardModel.h"

#include <QObject>
#include <QString>

namespace corvandle::app {
class CorvandleMacCoordinator;
} // namespace corvandle::app

namespace corvandle::ui {

class RecorderPanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    // The coordinator's recorder message, shown as is; empty: no error row.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(corvandle::ui::RecordCardModel* recordCard READ recordCard CONSTANT)
    Q_PROPERTY(corvandle::ui::LiveCardModel* liveCard READ liveCard CONSTANT)

public:
    explicit RecorderPanelModel(app::CorvandleMacCoordinator& coordinator, QObject* parent = nullptr);

    bool isRecording() const { return m_isRecording; }
    const QString& errorMessage() const { return m_errorMessage; }
    RecordCardModel* recordCard() const { return m_recordCard; }
    LiveCardModel* liveCard() const { return m_liveCard; }

    // The error row's close button.
    Q_INVOKABLE void dismissErrorMessage();

signals:
    void isRecordingChanged();
    void errorMessageChanged();

private:
    void refresh();

    app::CorvandleMacCoordinator& m_coordinator;
    bool m_isRecording = false;
    QString m_errorMessage;
    RecordCardModel* m_recordCard = nullptr;
    LiveCardModel* m_liveCard = nullptr;
};

} // namespace corvandle::ui
