/*
 * Polls every 5 s for a call in progress and publishes it as detectedCall. detectCall first checks
 * the switch, the suppression callback, the dismissal deadline and the microphone; any of these
 * clears the detection. It then looks for a running application from kCallApplications, else a
 * known browser in front. A new call starts notifyIfNeeded, which applies a 15-minute cool-down
 * and hands the posting to a detached coroutine. Responses from the notifier are turned into a
 * queued start-recording callback.
 */
#include "integration/MacMeetingDetector.h"


#include <QPointer>
#include <QSettings>

namespace corvandle::integration {

// Order matters: findCandidate returns the first entry that is running. Two identifiers may share
// a display name, and detectedCall then differs only in bundleIdentifier.
const CallApplication kCallApplications[8] = {
    {"us.zoom.xos", "Zoom"},
    {"com.microsoft.teams2", "Microsoft Teams"},
    {"com.microsoft.teams", "Microsoft Teams"},
    {"com.cisco.webexmeetingsapp", "Webex"},
    {"com.webex.meetingmanager", "Webex"},
    {"com.tinyspeck.slackmacgap", "Slack"},
    {"com.hnc.Discord", "Discord"},
    {"com.apple.FaceTime", "FaceTime"},
};

const char* const kCallBrowsers[6] = {
    "com.google.Chrome",  "com.apple.Safari", "company.thebrowser.Browser",
    "com.microsoft.edgemac", "com.brave.Browser", "org.mozilla.firefox",
};

namespace {

// Exact, case-sensitive comparison against each listed identifier.
bool isCallBrowser(const QString& identifier)
{
    for (const char* browser : kCallBrowsers) {
        if (identifier == QLatin1String(browser))
            return true;
    }
    return false;
}

// Asks for the permission, then posts. Runs on after the detector is gone: it
// touches nothing of the detector, only the notifier while that still exists.
QCoro::Task<void> postMeetingNotification(QPointer<Notifier> notifier, MacDetectedCall call,
                                          MacMeetingDetector::WallClock now)
{
    // If the notifier is destroyed while the status is awaited, or the permission is anything but
    // authorized, nothing is posted.
    const NotificationAuthorization status = co_await notifier->authorizationStatus();
    if (!notifier || status != NotificationAuthorization::Authorized)
        co_return;
    NotificationContent content;
    content.identifier =
        QLatin1String(MacMeetingDetector::kRequestIdentifierPrefix) + QString::number(now().toSecsSinceEpoch());
    content.title = qtTrId("notif.meetingDetected.title").arg(call.appName);
    content.body = qtTrId("notif.meetingDetected.body");
    content.playsSound = true;
    content.categoryIdentifier = QLatin1String(MacMeetingDetector::kCategoryIdentifier);
    // The application name travels with the notification, so handleNotificationResponse can title
    // the recording.
    content.userInfo = {{QLatin1String(MacMeetingDetector::kMeetingAppUserInfoKey), call.appName}};
    notifier->post(content);
}

} // namespace

MacMeetingDetector::MacMeetingDetector(audio::InputDeviceCatalog& microphone, RunningApplications& running,
                                       FrontApplication& front, Notifier& notifier, WallClock now, QObject* parent)
    : QObject(parent)
    , m_microphone(microphone)
    , m_running(running)
    , m_front(front)
    , m_notifier(notifier)
    , m_now(now ? std::move(now) : WallClock([] { return QDateTime::currentDateTimeUtc(); }))
{
    // A missing setting counts as on.
    m_autoDetectEnabled = QSettings().value(QLatin1String(kAutoDetectMeetingsKey), true).toBool();
    registerNotificationCategory();
    startPolling();
}

MacMeetingDetector::~MacMeetingDetector() = default;

QVariant MacMeetingDetector::detectedCallValue() const
{
    return m_detectedCall ? QVariant::fromValue(*m_detectedCall) : QVariant();
}

void MacMeetingDetector::setDetectedCall(std::optional<MacDetectedCall> call)
{
    if (m_detectedCall == call)
        return;
    m_detectedCall = std::move(call);
    emit detectedCallChanged();
}

void MacMeetingDetector::setAutoDetectEnabled(bool enabled)
{
    const bool changed = m_autoDetectEnabled != enabled;
    m_autoDetectEnabled = enabled;
    // The change handler runs after every assignment.
    QSettings().setValue(QLatin1String(kAutoDetectMeetingsKey), enabled);
    if (!enabled)
        setDetectedCall(std::nullopt);
    if (changed)
        emit autoDetectEnabledChanged();
}

void MacMeetingDetector::dismissDetection()
{
    setDetectedCall(std::nullopt);
    // Example: dismissed at 10:00, detectCall clears and returns on every poll until 10:20.
    m_dismissedUntil = m_now().addSecs(kDismissalSeconds);
}

void MacMeetingDetector::registerNotificationCategory()
{
    connect(&m_notifier, &Notifier::responded, this, &MacMeetingDetector::handleNotificationResponse);
    m_notifier.setCategories({NotificationCategory{
        QLatin1String(kCategoryIdentifier),
        {NotificationAction{QLatin1String(kStartRecordingActionIdentifier),
                            qtTrId("notif.action.startRecording")}}}});
}

void MacMeetingDetector::startPolling()
{
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollIntervalSeconds * 1000);
    connect(m_timer, &QTimer::timeout, this, &MacMeetingDetector::detectCall);
    m_timer->start();
}

std::optional<MacMeetingDetector::Candidate> MacMeetingDetector::findCandidate()
{
    const QSet<QString> running = m_running.runningApplicationIdentifiers();
    for (const CallApplication& application : kCallApplications) {
        const QString identifier = QLatin1String(application.identifier);
        if (running.contains(identifier))
            return Candidate{QLatin1String(application.appName), identifier};
    }
    return std::nullopt;
}

void MacMeetingDetector::detectCall()
{
    // Every one of these conditions clears the detection, including one shown earlier. The
    // suppression callback counts only when one is set.
    if (!m_autoDetectEnabled || (m_shouldSuppressDetection && m_shouldSuppressDetection())
        || (m_dismissedUntil && m_now() < *m_dismissedUntil)
        || !audio::isDefaultInputDeviceRunningSomewhere(m_microphone)) {
        setDetectedCall(std::nullopt);
        return;
    }

    std::optional<Candidate> candidate = findCandidate();
    if (!candidate) {
        // The front application is consulted only when no listed call application runs.
        const FrontApplicationInfo front = m_front.frontApplication();
        if (front.kind == FrontApplicationInfo::Kind::Own) {
            // The user opened our own window (the popover, to look at the banner):
            // that says nothing about the call, so the detection stays as it is.
            return;
        }
        // Anything in front that is not ours and is not a listed browser clears the detection.
        if (front.kind != FrontApplicationInfo::Kind::Other || !isCallBrowser(front.identifier)) {
            setDetectedCall(std::nullopt);
            return;
        }
        candidate = Candidate{QLatin1String(kBrowserCallName), front.identifier};
    }

    // The same application keeps the earlier detection and its detectedAt, and posts nothing.
    // Switching to a different application counts as a new call.
    if (m_detectedCall && m_detectedCall->bundleIdentifier == candidate->identifier)
        return;
    const MacDetectedCall call{candidate->appName, candidate->identifier, m_now()};
    setDetectedCall(call);
    notifyIfNeeded(call);
}

void MacMeetingDetector::notifyIfNeeded(const MacDetectedCall& call)
{
    const QDateTime now = m_now();
    // Example: last post at 10:00; a new call at 10:10 is 600000 ms later, under 900000, so
    // nothing is posted. A call at 10:15 posts.
    if (m_lastNotificationAt && m_lastNotificationAt->msecsTo(now) < qint64(kNotificationCooldownSeconds) * 1000)
        return;
    // Before the permission is known: a refused notification still starts a
    // new cool-down.
    m_lastNotificationAt = now;
    // Only a QPointer and copies go in, so the coroutine may outlive the detector. The task is not
    // awaited.
    postMeetingNotification(QPointer<Notifier>(&m_notifier), call, m_now);
}

void MacMeetingDetector::handleNotificationResponse(const NotificationResponse& response)
{
    const QVariant app = response.userInfo.value(QLatin1String(kMeetingAppUserInfoKey));
    // A response without a string meetingApp entry, such as one to a notification posted
    // elsewhere, gets kFallbackTitle.
    const QString title =
        app.typeId() == QMetaType::QString ? app.toString() : QString::fromLatin1(kFallbackTitle);
    // Only the start-recording action or the default action, a click on the notification itself,
    // goes on; any other action is ignored.
    if (response.actionIdentifier != QLatin1String(kStartRecordingActionIdentifier)
        && response.actionIdentifier != QLatin1String(Notifier::kDefaultActionIdentifier))
        return;
    // Later, from the event loop: the notifier's signal handling ends first.
    QMetaObject::invokeMethod(
        this,
        [this, title] {
            if (m_onStartRecordingFromNotification)
                m_onStartRecordingFromNotification(title);
        },
        Qt::QueuedConnection);
}

} // namespace corvandle::integration
