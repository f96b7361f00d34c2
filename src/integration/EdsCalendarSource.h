#pragma once

// The user's calendars through Evolution Data Server (the desktop's calendar
// store on GNOME and the desktops that share it): every enabled calendar of
// the source registry, with recurring events expanded into occurrences.
//
// Access: the desktop asks no permission for calendars, so the program's own
// consent flag (kAccessRequestedKey in the user settings) stands for it. Before
// the first request the access is "not determined"; afterwards it is full
// while the source registry is on the session bus (running, or startable by
// the bus) and answered the last time it was asked, else "denied" (KDE or a
// bare window manager without Evolution Data Server).
//
// Times: a floating time (no zone) is read in the local zone; a DATE value is
// an all-day event. Every time comes out in UTC.
//
// Threading: called on the main thread. The store is read on a worker thread,
// one query at a time per caller; authorizationStatus() asks only the bus
// daemon, never the calendar store.

#include "common/Lifetime.h"
#include "integration/CalendarSource.h"

#include <QDBusConnection>

namespace corvandle::integration {

class EdsCalendarSource final : public CalendarSource {
public:
    static constexpr const char* kAccessRequestedKey = "corvandle.mac.calendar.accessRequested";
    static constexpr const char* kRegistryBusName = "org.gnome.evolution.dataserver.Sources5";

    explicit EdsCalendarSource(QDBusConnection bus = QDBusConnection::sessionBus());
    ~EdsCalendarSource() override;

    CalendarAuthorization authorizationStatus() const override;
    QCoro::Task<bool> requestFullAccess() override;
    QCoro::Task<QList<CalendarEvent>> events(QDateTime start, QDateTime end) override;

private:
    bool registryOnBus() const;

    QDBusConnection m_bus;
    // Whether the registry answered the last request or query.
    bool m_registryAnswered = true;
    Lifetime m_lifetime;
};

} // namespace corvandle::integration
