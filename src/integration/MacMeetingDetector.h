#pragma once

// Notices that the user is in a call: every 5 s, while some application uses
// the default microphone, it looks for a running call application (in the
// table's order) or, failing that, a browser in front, and publishes the result
// as `detectedCall`. Each newly detected call posts a notification offering to
// record, at most one every 15 minutes. It also receives the user's response to
// every notification of the program and turns a click into a recording start.
//
// Main thread only, for the life of the process. The platform pieces are handed
// in and must outlive the detector.

#include "audio/InputDeviceCatalog.h"
#include "integration/MacDetectedCall.h"
#include "integration/Notifier.h"
#include "integration/RunningApplications.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

namespace corvandle::integration {

class MacMeetingDetector : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant detectedCall READ detectedCallValue NOTIFY detectedCallChanged)
    Q_PROPERTY(bool autoDetectEnabled READ autoDetectEnabled WRITE setAutoDetectEnabled NOTIFY
                   autoDetectEnabledChanged)

public:
    static constexpr const char* kAutoDetectMeetingsKey = "corvandle.mac.autoDetectMeetings";
    static constexpr const char* kCategoryIdentifier = "CORVANDLE_MEETING_DETECTED";
    static constexpr const char* kStartRecordingActionIdentifier = "CORVANDLE_START_RECORDING";
    static constexpr const char* kMeetingAppUserInfoKey = "meetingApp";
    static constexpr const char* kRequestIdentifierPrefix = "corvandle.mac.detected.";
    static constexpr const char* kBrowserCallName = "Google Meet / Web Call";
    static constexpr const char* kFallbackTitle = "Online Meeting";
    static constexpr int kPollIntervalSeconds = 5;
    static constexpr int kNotificationCooldownSeconds = 900;
    static constexpr int kDismissalSeconds = 1200;

    using WallClock = std::function<QDateTime()>;

    // Reads the switch (absent: on), registers the notification category,
    // takes the notifier's responses and starts polling. `now` defaults to the
    // system's clock.
    MacMeetingDetector(audio::InputDeviceCatalog& microphone, RunningApplications& running, FrontApplication& front,
                       Notifier& notifier, WallClock now = {}, QObject* parent = nullptr);
    ~MacMeetingDetector() override;

    const std::optional<MacDetectedCall>& detectedCall() const { return m_detectedCall; }
    // The call as a MacDetectedCall, or an invalid QVariant for none.
    QVariant detectedCallValue() const;

    bool autoDetectEnabled() const { return m_autoDetectEnabled; }
    // Stores the value on every assignment, also of an equal value; turning it
    // off clears the detection. Announces only a change.
    void setAutoDetectEnabled(bool enabled);

    // Set by the coordinator. A missing suppression test counts as "not
    // suppressed"; a missing start callback as nothing to call.
    void setOnStartRecordingFromNotification(std::function<void(const QString& title)> callback)
    {
        m_onStartRecordingFromNotification = std::move(callback);
    }
    void setShouldSuppressDetection(std::function<bool()> callback) { m_shouldSuppressDetection = std::move(callback); }

    // The banner's close button: clears the detection and keeps detection off
    // for 20 minutes.
    Q_INVOKABLE void dismissDetection();

    // One poll; the timer runs it every 5 s.
    void detectCall();

signals:
    void detectedCallChanged();
    void autoDetectEnabledChanged();

private:
    struct Candidate {
        QString appName;
        QString identifier;
    };

    std::optional<Candidate> findCandidate();
    void setDetectedCall(std::optional<MacDetectedCall> call);
    void notifyIfNeeded(const MacDetectedCall& call);
    void registerNotificationCategory();
    void startPolling();
    void handleNotificationResponse(const NotificationResponse& response);

    audio::InputDeviceCatalog& m_microphone;
    RunningApplications& m_running;
    FrontApplication& m_front;
    Notifier& m_notifier;
    WallClock m_now;

    std::optional<MacDetectedCall> m_detectedCall;
    bool m_autoDetectEnabled = true;
    std::function<void(const QString&)> m_onStartRecordingFromNotification;
    std::function<bool()> m_shouldSuppressDetection;
    QTimer* m_timer = nullptr;
    std::optional<QDateTime> m_lastNotificationAt;
    std::optional<QDateTime> m_dismissedUntil;
};

// The call applications in the order they are tried: identifier and display name.
struct CallApplication {
    const char* identifier;
    const char* appName;
};
extern const CallApplication kCallApplications[8];
// The browsers whose front window counts as a web call.
extern const char* const kCallBrowsers[6];

} // namespace corvandle::integration
