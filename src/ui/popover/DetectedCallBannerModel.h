#pragma once

// The detected-call banner: a running call application, offered for recording
// (titled with the application's name) or dismissed. Shown while the detector
// publishes a call and nothing records.
//
// Main thread only. The detector and the engine must outlive the model.

#include "audio/MacAudioCaptureEngine.h"
#include "integration/MacMeetingDetector.h"
#include "ui/popover/RecordingStarter.h"

#include <QObject>
#include <QString>

namespace corvandle::ui {

class DetectedCallBannerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString appName READ appName NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    DetectedCallBannerModel(integration::MacMeetingDetector& detector, const audio::MacAudioCaptureEngine& engine,
                            RecordingStarter startRecording, QObject* parent = nullptr);

    bool shown() const;
    // The detected application's name; empty when there is no call.
    QString appName() const;
    // "detected.banner" filled with the name.
    QString text() const;

    // Records the call the banner shows, titled with its application's name.
    Q_INVOKABLE void record();
    // Clears the detection and keeps detection off for 20 minutes.
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    integration::MacMeetingDetector& m_detector;
    const audio::MacAudioCaptureEngine& m_engine;
    RecordingStarter m_startRecording;
};

} // namespace corvandle::ui
