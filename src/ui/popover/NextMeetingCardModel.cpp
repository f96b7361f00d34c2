/*
 * Computes the next-meeting card from the calendar service, the engine's recording flag and an
 * injected clock. A change from any of those sources recomputes the time line and always
 * announces. A minute timer also recomputes it, but announces only when the text moved. Connecting
 * the calendar runs a detached coroutine that requests access and then refreshes the system
 * status.
 */
#include "ui/popover/NextMeetingCardModel.h"

#include <QPointer>

namespace corvandle::ui {

namespace {

// Takes guarded pointers because the task outlives the click. Each service is checked before it is
// used, the system service only after the await, since either may be gone by then.
QCoro::Task<> connectCalendarTask(QPointer<integration::MacCalendarService> calendar,
                                  QPointer<integration::MacSystemService> system)
{
    if (!calendar)
        co_return;
    co_await calendar->requestAccess();
    if (system)
        system->refreshStatus();
}

} // namespace

NextMeetingCardModel::NextMeetingCardModel(integration::MacCalendarService& calendar,
                                           integration::MacSystemService& system,
                                           const audio::MacAudioCaptureEngine& engine, RecordingStarter startRecording,
                                           Clock now, QObject* parent)
    : QObject(parent)
    , m_calendar(calendar)
    , m_system(system)
    , m_engine(engine)
    , m_startRecording(std::move(startRecording))
    , m_now(std::move(now))
{
    using integration::MacCalendarService;
    connect(&m_calendar, &MacCalendarService::authorizationStatusChanged, this, &NextMeetingCardModel::announce);
    connect(&m_calendar, &MacCalendarService::upcomingMeetingsChanged, this, &NextMeetingCardModel::announce);
    connect(&m_engine, &audio::MacAudioCaptureEngine::isRecordingChanged, this, &NextMeetingCardModel::announce);
    // Seeds the cached text so the first read has it before any signal or tick.
    m_timeLine = computeTimeLine();
    // The timer is a member, so it stops with the model; its first tick comes a minute after
    // construction.
    m_minuteTimer.setInterval(60'000);
    connect(&m_minuteTimer, &QTimer::timeout, this, &NextMeetingCardModel::refreshTimeLine);
    m_minuteTimer.start();
}

NextMeetingCardModel::Kind NextMeetingCardModel::kind() const
{
    // The order decides the result: a recording hides the card even without access, and access is
    // checked before any meeting.
    if (m_engine.isRecording())
        return Kind::Absent;
    if (!m_calendar.hasCalendarAccess())
        return Kind::Connect;
    return m_calendar.nextMeeting() ? Kind::Meeting : Kind::Absent;
}

std::optional<library::MacUpcomingMeeting> NextMeetingCardModel::shownMeeting() const
{
    // Every card text reads through this, so a hidden card yields no meeting.
    return kind() == Kind::Meeting ? m_calendar.nextMeeting() : std::nullopt;
}

QString NextMeetingCardModel::title() const
{
    const auto meeting = shownMeeting();
    return meeting ? meeting->title : QString();
}

QString NextMeetingCardModel::timeLine() const
{
    return m_timeLine;
}

bool NextMeetingCardModel::happeningNow() const
{
    const auto meeting = shownMeeting();
    return meeting && meeting->isHappeningNow;
}

QString NextMeetingCardModel::computeTimeLine() const
{
    const auto meeting = shownMeeting();
    if (!meeting)
        return QString();
    // One text with both parts as arguments, so a language may reorder them.
    return qtTrId("calendar.timeLine").arg(meeting->relativeStartText(m_now()), meeting->timeRangeText());
}

void NextMeetingCardModel::announce()
{
    m_timeLine = computeTimeLine();
    emit changed();
}

void NextMeetingCardModel::refreshTimeLine()
{
    const QString timeLine = computeTimeLine();
    if (timeLine == m_timeLine)
        return;
    m_timeLine = timeLine;
    emit changed();
}

void NextMeetingCardModel::connectCalendar()
{
    // Posted: the request runs after the click has been handled, and nobody keeps it.
    QMetaObject::invokeMethod(
        this,
        [calendar = QPointer<integration::MacCalendarService>(&m_calendar),
         system = QPointer<integration::MacSystemService>(&m_system)] { connectCalendarTask(calendar, system); },
        Qt::QueuedConnection);
}

void NextMeetingCardModel::record()
{
    const auto meeting = shownMeeting();
    if (!meeting || !m_startRecording)
        return;
    m_startRecording(meeting->title);
}

} // namespace corvandle::ui
