// GLib's headers first: Qt defines "signals" as a macro.
#include <libecal/libecal.h>

#include "EdsTestCalendar.h"

namespace corvandle::test {

// Owns one GLib reference to each handle; the destructor releases the client, then the source,
// then the registry, and skips any handle that open() never set, so a failed or missing open()
// leaves nothing to release.
struct EdsTestCalendar::Handles {
    ESourceRegistry* registry = nullptr;
    ESource* source = nullptr;
    ECalClient* client = nullptr;

    ~Handles()
    {
        if (client)
            g_object_unref(client);
        if (source)
            g_object_unref(source);
        if (registry)
            g_object_unref(registry);
    }
};

namespace {

// Frees the error it is given and returns its message; a null error yields "unknown error".
QString takeMessage(GError* error)
{
    const QString message = QString::fromUtf8(error ? error->message : "unknown error");
    g_clear_error(&error);
    return message;
}

} // namespace

EdsTestCalendar::EdsTestCalendar() : m_handles(std::make_unique<Handles>()) {}

// m_handles is destroyed only after this body has run, so the client is still open while the
// events are removed. Without a client, because open() failed or was never called, there is
// nothing to remove. Each removal passes no error pointer, so a failure is ignored and the rest
// still run.
EdsTestCalendar::~EdsTestCalendar()
{
    if (!m_handles->client)
        return;
    for (const QString& uid : std::as_const(m_created)) {
        e_cal_client_remove_object_sync(m_handles->client, uid.toUtf8().constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                        E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
    }
}

// create() and displayName() use the handles this fills in, so open() has to succeed before either
// is called.
bool EdsTestCalendar::open(QString* reason)
{
    GError* error = nullptr;
    m_handles->registry = e_source_registry_new_sync(nullptr, &error);
    if (!m_handles->registry) {
        *reason = QStringLiteral("no source registry: ") + takeMessage(error);
        return false;
    }
    m_handles->source = e_source_registry_ref_builtin_calendar(m_handles->registry);
    // The wait for the backend to connect is the largest guint32 value.
    EClient* client = e_cal_client_connect_sync(m_handles->source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                static_cast<guint32>(-1), nullptr, &error);
    if (!client) {
        *reason = QStringLiteral("the built-in calendar cannot be opened: ") + takeMessage(error);
        return false;
    }
    // The reference that connect_sync returned now belongs to Handles.
    m_handles->client = E_CAL_CLIENT(client);
    return true;
}

QString EdsTestCalendar::displayName() const
{
    return QString::fromUtf8(e_source_get_display_name(m_handles->source));
}

bool EdsTestCalendar::create(const QByteArray& vevent, QString* reason)
{
    // A null result means the text did not parse as a component.
    ICalComponent* component = i_cal_component_new_from_string(vevent.constData());
    if (!component) {
        *reason = QStringLiteral("not an event: ") + QString::fromUtf8(vevent);
        return false;
    }
    GError* error = nullptr;
    gchar* uid = nullptr;
    const bool created = e_cal_client_create_object_sync(m_handles->client, component, E_CAL_OPERATION_FLAG_NONE,
                                                         &uid, nullptr, &error);
    // The component is released whether or not the server accepted it.
    g_object_unref(component);
    if (!created) {
        *reason = takeMessage(error);
        return false;
    }
    // The server returns the uid, which is kept so the destructor can remove the event and is then
    // freed with g_free.
    m_created.append(QString::fromUtf8(uid));
    g_free(uid);
    return true;
}

} // namespace corvandle::test
