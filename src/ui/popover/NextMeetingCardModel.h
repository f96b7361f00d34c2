#pragma once

// The next-meeting card under the record card: without calendar access an
// invitation to connect the calendar; with access the next meeting, with a
// button that records it titled with the meeting's title; with access and no
// meeting, nothing. Absent while a recording runs.
//
// The time line ("in 5 min · 9:00 AM – 9:30 AM") is measured against the
// clock: besides every change of the calendar, it is read again each minute,
// so the minutes count down while the card stays on screen.
//
// Main thread only. The services and the engine must outlive the model.

#include "audio/MacAudioCaptureEngine.h"
#include "integration/MacCalendarService.h"
#include "integration/MacSystemService.h"
#include "ui/popover/RecordingStarter.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace corvandle::ui {

class NextMeetingCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString timeLine READ timeLine NOTIFY changed)
    Q_PROPERTY(bool happeningNow READ happeningNow NOTIFY changed)

public:
    enum class Kind {
        Absent,  // recording, or calendar access with no meeting ahead
        Connect, // no calendar access
        Meeting, // the next meeting
    };
    Q_ENUM(Kind)

    using Clock = std::function<QDateTime()>;

    NextMeetingCardModel(integration::MacCalendarService& calendar, integration::MacSystemService& system,
                         const audio::MacAudioCaptureEngine& engine, RecordingStarter startRecording,
                         Clock now = [] { return QDateTime::currentDateTimeUtc(); }, QObject* parent = nullptr);

    Kind kind() const;
    // The next meeting's title and time line; empty unless the kind is Meeting.
    QString title() const;
    QString timeLine() const;
    bool happeningNow() const;

    // Asks for calendar access, then re-reads the permission flags, as a task
    // nobody waits for; the card follows what the calendar publishes.
    Q_INVOKABLE void connectCalendar();
    // Records the meeting the card shows, titled with its title.
    Q_INVOKABLE void record();

    // Reads the clock again; announces a change when the time line moved.
    void refreshTimeLine();

signals:
    void changed();

private:
    std::optional<library::MacUpcomingMeeting> shownMeeting() const;
    QString computeTimeLine() const;
    void announce();

    integration::MacCalendarService& m_calendar;
    integration::MacSystemService& m_system;
    const audio::MacAudioCaptureEngine& m_engine;
    RecordingStarter m_startRecording;
    Clock m_now;
    QString m_timeLine;
    QTimer m_minuteTimer;
};

} // namespace corvandle::ui
