// GLib's headers name struct fields "signals", which Qt defines as a keyword
// macro: they come first.
#include <libecal/libecal.h>

#include "integration/EdsCalendarSource.h"

#include <QDBusConnectionInterface>
#include <QSettings>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <memory>

namespace corvandle::integration {

namespace {

// Deleter for std::unique_ptr over GObjects. A null pointer is skipped, so an empty holder is
// harmless.
template <class T>
struct GObjectUnref {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// Frees strings that GLib allocated, such as the iCalendar text of a recurrence id.
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

// What a worker read hands back. registryAnswered reports whether the source registry could be
// reached, apart from whether any events were found.
struct ReadResult {
    bool registryAnswered = false;
    QList<CalendarEvent> events;
};

// Keeps a missing property (null) apart from an empty one.
std::optional<QString> optionalText(const gchar* text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// The zone floating times are read in: the program's local zone.
ICalTimezone* localZone()
{
    // Tries the system zone by its id first, then the zone Evolution Data Server reports for the
    // system, and falls back to UTC, so a zone is always returned.
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty()) {
        if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(id.constData()))
            return zone;
    }
    if (ICalTimezone* zone = e_cal_util_get_system_timezone())
        return zone;
    return i_cal_timezone_get_utc_timezone();
}

QDateTime utcDateTime(ICalTime* time, ICalTimezone* floatingZone)
{
    // A zoned time keeps its zone, and a UTC time is forced to UTC. A time with neither is
    // floating and is read in floatingZone: a floating 09:00 with a zone at +01:00 becomes 08:00
    // UTC.
    ICalTimezone* zone = i_cal_time_get_timezone(time); // not owned
    if (i_cal_time_is_utc(time))
        zone = i_cal_timezone_get_utc_timezone();
    else if (!zone)
        zone = floatingZone;
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(i_cal_time_as_timet_with_zone(time, zone)), Qt::UTC);
}

// Travels through the callback's untyped data pointer: the calendar's display name, the zone for
// floating times, and the list that every occurrence is appended to.
struct Collector {
    QString calendarTitle;
    ICalTimezone* floatingZone;
    QList<CalendarEvent>* events;
};

// Called once per occurrence in the requested range, with that occurrence's own start and end.
// Returning TRUE asks for the next one.
gboolean collectOccurrence(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data,
                           GCancellable*, GError**)
{
    const auto* collector = static_cast<const Collector*>(data);
    CalendarEvent event;
    event.eventIdentifier = optionalText(i_cal_component_get_uid(component));
    // A recurrence id that is absent or the null time leaves occurrenceIdentifier unset. Otherwise
    // its iCalendar text is kept, so occurrences that share one uid can be told apart.
    const GObjectPtr<ICalTime> recurrence(i_cal_component_get_recurrenceid(component));
    if (recurrence && !i_cal_time_is_null_time(recurrence.get())) {
        const std::unique_ptr<gchar, GFree> text(i_cal_time_as_ical_string(recurrence.get()));
        event.occurrenceIdentifier = QString::fromUtf8(text.get());
    }
    event.title = optionalText(i_cal_component_get_summary(component));
    event.location = optionalText(i_cal_component_get_location(component));
    event.notes = optionalText(i_cal_component_get_description(component));
    // Only the first URL property is read, and it is kept as given, valid or not.
    const GObjectPtr<ICalProperty> url(i_cal_component_get_first_property(component, I_CAL_URL_PROPERTY));
    if (url) {
        if (const gchar* text = i_cal_property_get_url(url.get()))
            event.url = QUrl(QString::fromUtf8(text));
    }
    // A DATE value has no time of day, so the start and end are read as midnights in the zone
    // chosen by utcDateTime.
    event.isAllDay = i_cal_time_is_date(start);
    event.startDate = utcDateTime(start, collector->floatingZone);
    event.endDate = utcDateTime(end, collector->floatingZone);
    event.calendarTitle = collector->calendarTitle;
    collector->events->append(std::move(event));
    return TRUE;
}

// Evolution Data Server compares the range with zoned and floating times as
// if they were UTC wall-clock times, so it misses occurrences up to the zone's
// offset inside either end. It is asked for a day more on both sides, more than
// any offset, and the range is cut exactly here.
constexpr qint64 kRangeMarginSeconds = 86'400;

// Half-open overlap. For a range of 10:00 to 11:00, an event from 09:30 to 10:30 is kept, while
// one from 09:00 to 10:00 is dropped because it ends exactly at the start.
bool overlaps(const CalendarEvent& event, qint64 startSeconds, qint64 endSeconds)
{
    return event.startDate.toSecsSinceEpoch() < endSeconds && event.endDate.toSecsSinceEpoch() > startSeconds;
}

// Runs on a worker thread: blocking calls into Evolution Data Server, nothing
// shared with other threads. A calendar that cannot be opened is skipped.
ReadResult readEvents(qint64 startSeconds, qint64 endSeconds)
{
    ReadResult result;
    GError* error = nullptr;
    const GObjectPtr<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    // If the registry cannot be created, the result is empty and registryAnswered stays false,
    // which turns the status to Denied later.
    if (!registry) {
        g_clear_error(&error);
        return result;
    }
    result.registryAnswered = true;
    ICalTimezone* zone = localZone();
    // Only enabled calendar sources are listed. The list holds references, which g_list_free_full
    // releases after the loop.
    GList* sources = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = sources; item; item = item->next) {
        ESource* source = E_SOURCE(item->data);
        // -1: do not wait for a remote calendar to come on line; its cached
        // events are read at once.
        const GObjectPtr<EClient> client(
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), nullptr,
                                      &error));
        // A calendar that cannot be connected adds nothing, and the error is cleared so the next
        // connect can reuse the pointer.
        if (!client) {
            g_clear_error(&error);
            continue;
        }
        // The zone used when the client must resolve a time itself: the same local zone that
        // floating times are read in.
        e_cal_client_set_default_timezone(E_CAL_CLIENT(client.get()), zone);
        Collector collector{QString::fromUtf8(e_source_get_display_name(source)), zone, &result.events};
        // For a one-day range, this asks for three days. The extra occurrences are dropped by the
        // cut below.
        e_cal_client_generate_instances_sync(E_CAL_CLIENT(client.get()),
                                             static_cast<time_t>(startSeconds - kRangeMarginSeconds),
                                             static_cast<time_t>(endSeconds + kRangeMarginSeconds), nullptr,
                                             collectOccurrence, &collector);
    }
    g_list_free_full(sources, g_object_unref);
    // The exact cut runs once, after every calendar has appended its occurrences.
    result.events.removeIf(
        [&](const CalendarEvent& event) { return !overlaps(event, startSeconds, endSeconds); });
    return result;
}

// Creates a registry and drops it at once, only to learn whether it answers. Creation blocks, so
// this runs on a worker thread.
bool connectRegistry()
{
    GError* error = nullptr;
    const GObjectPtr<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    g_clear_error(&error);
    return registry != nullptr;
}

// The flag is written by requestFullAccess() and nothing in this class clears it. After the first
// request, the status is never NotDetermined again.
bool consentGiven()
{
    return QSettings().value(QString::fromLatin1(EdsCalendarSource::kAccessRequestedKey), false).toBool();
}

} // namespace

EdsCalendarSource::EdsCalendarSource(QDBusConnection bus) : m_bus(std::move(bus)) {}

EdsCalendarSource::~EdsCalendarSource()
{
    // Ending the lifetime first means a coroutine still awaiting a worker sees alive.ended() and
    // returns without touching the object.
    m_lifetime.end();
}

bool EdsCalendarSource::registryOnBus() const
{
    // Both queries go to the bus daemon only. The registry counts as present when it is running
    // now or the bus can start it on demand.
    if (!m_bus.isConnected())
        return false;
    // The bus daemon answers these at once; the registry is not started for them.
    QDBusConnectionInterface* bus = m_bus.interface();
    const QString name = QString::fromLatin1(kRegistryBusName);
    const QDBusReply<bool> running = bus->isServiceRegistered(name);
    if (running.isValid() && running.value())
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

CalendarAuthorization EdsCalendarSource::authorizationStatus() const
{
    if (!consentGiven())
        return CalendarAuthorization::NotDetermined;
    // Full access needs both conditions: the last read or request reached the registry, and the
    // registry is still on the bus. Since m_registryAnswered starts true, the bus check alone
    // decides until a read fails.
    return m_registryAnswered && registryOnBus() ? CalendarAuthorization::FullAccess : CalendarAuthorization::Denied;
}

QCoro::Task<bool> EdsCalendarSource::requestFullAccess()
{
    // Consent is stored first, so even a request that fails moves the status from NotDetermined to
    // Denied.
    QSettings().setValue(QString::fromLatin1(kAccessRequestedKey), true);
    if (!registryOnBus()) {
        m_registryAnswered = false;
        co_return false;
    }
    // The object may be destroyed while the worker runs. alive is checked before any member is
    // touched.
    const Lifetime::Watch alive = m_lifetime.watch();
    const bool answered = co_await QtConcurrent::run(connectRegistry);
    if (alive.ended())
        co_return false;
    m_registryAnswered = answered;
    // The status is recomputed rather than returning `answered`, so the bus check applies once
    // more.
    co_return authorizationStatus() == CalendarAuthorization::FullAccess;
}

QCoro::Task<QList<CalendarEvent>> EdsCalendarSource::events(QDateTime start, QDateTime end)
{
    if (authorizationStatus() != CalendarAuthorization::FullAccess)
        co_return QList<CalendarEvent>();
    const Lifetime::Watch alive = m_lifetime.watch();
    // Only epoch seconds cross to the worker thread, and the whole result comes back by value.
    ReadResult result = co_await QtConcurrent::run(readEvents, start.toSecsSinceEpoch(), end.toSecsSinceEpoch());
    if (alive.ended())
        co_return QList<CalendarEvent>();
    // Each read refreshes the flag, so a registry that stops answering makes the next status
    // Denied.
    m_registryAnswered = result.registryAnswered;
    co_return std::move(result.events);
}

} // namespace corvandle::integration
