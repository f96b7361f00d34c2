/*
 * Derives the banner's state from the detector's published call and the engine's recording flag,
 * and forwards record and dismiss clicks to the injected starter and to the detector.
 */
#include "ui/popover/DetectedCallBannerModel.h"

namespace corvandle::ui {

DetectedCallBannerModel::DetectedCallBannerModel(integration::MacMeetingDetector& detector,
                                                 const audio::MacAudioCaptureEngine& engine,
                                                 RecordingStarter startRecording, QObject* parent)
    : QObject(parent)
    , m_detector(detector)
    , m_engine(engine)
    , m_startRecording(std::move(startRecording))
{
    // Both sources feed one `changed` signal, so QML re-reads shown, appName and text together.
    connect(&m_detector, &integration::MacMeetingDetector::detectedCallChanged, this,
            &DetectedCallBannerModel::changed);
    connect(&m_engine, &audio::MacAudioCaptureEngine::isRecordingChanged, this, &DetectedCallBannerModel::changed);
}

bool DetectedCallBannerModel::shown() const
{
    // A detected call stays hidden while the engine records.
    return m_detector.detectedCall().has_value() && !m_engine.isRecording();
}

QString DetectedCallBannerModel::appName() const
{
    const auto& call = m_detector.detectedCall();
    return call ? call->appName : QString();
}

QString DetectedCallBannerModel::text() const
{
    // The name fills the text's first argument; with no call it is empty.
    return qtTrId("detected.banner").arg(appName());
}

void DetectedCallBannerModel::record()
{
    // A click that lands as the banner goes (the call ended, a recording began) starts nothing.
    if (!shown() || !m_startRecording)
        return;
    m_startRecording(appName());
}

void DetectedCallBannerModel::dismiss()
{
    m_detector.dismissDetection();
}

} // namespace corvandle::ui
