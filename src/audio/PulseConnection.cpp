/*
 * Wraps one PulseAudio context on a threaded main loop and turns its asynchronous requests into
 * blocking calls with a deadline. connect starts the loop thread and waits for the context to be
 * ready. run starts one operation under the loop lock and waits on the loop's condition until the
 * operation ends, a deadline timer fires or the context fails; context, operation and timer
 * callbacks each signal that condition. Info queries collect answers through C callbacks into
 * local lists, copying strings so results outlive the callbacks. Requests must come from a thread
 * other than the loop's.
 */
#include "audio/PulseConnection.h"

#include <optional>

namespace corvandle::audio {

namespace {

// Lives on the waiter's stack, so its time event must be freed before the wait returns.
struct DeadlineTimer {
    pa_threaded_mainloop* mainloop;
    bool fired = false;
};

// Runs on the loop thread at the deadline: sets the flag and wakes the waiter, which then stops
// waiting.
void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* timer = static_cast<DeadlineTimer*>(userdata);
    timer->fired = true;
    pa_threaded_mainloop_signal(timer->mainloop, 0);
}

// A context state change wakes any waitLocked, whose predicate then reads the new state.
void onContextState(pa_context*, void* userdata)
{
    PulseConnection::signalCallback(userdata);
}

// An operation's state change wakes run's wait in the same way.
void onOperationState(pa_operation*, void* userdata)
{
    PulseConnection::signalCallback(userdata);
}

// Null name fields become empty strings, which callers treat as absent, e.g. an empty monitor
// source name.
std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

PulseSinkInfo toSinkInfo(const pa_sink_info& info)
{
    return {info.index, text(info.name), text(info.description), text(info.monitor_source_name), info.sample_spec,
            info.channel_map};
}

PulseSourceInfo toSourceInfo(const pa_source_info& info)
{
    return {info.index,       text(info.name),        text(info.description), info.sample_spec,
            info.channel_map, info.monitor_of_sink, info.state};
}

// Collects the answers of one info request; `error` is the context's error
// when the server refused it (e.g. no such entity).
template <class Info>
struct InfoList {
    std::vector<Info> items;
    // Stays 0 unless the closing call reports failure; then it holds the context's error code.
    int error = 0;
};

void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* userdata)
{
    auto* list = static_cast<InfoList<PulseSinkInfo>*>(userdata);
    // A negative eol ends the request with an error. A positive one ends it normally with no info,
    // so only eol == 0 adds an entry.
    if (eol < 0)
        list->error = pa_context_errno(context);
    else if (info)
        list->items.push_back(toSinkInfo(*info));
}

void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* userdata)
{
    auto* list = static_cast<InfoList<PulseSourceInfo>*>(userdata);
    if (eol < 0)
        list->error = pa_context_errno(context);
    else if (info)
        list->items.push_back(toSourceInfo(*info));
}

// Checks in order: a failed or timed-out request, then a server refusal, then an empty answer as
// no-entity. Only the first entry is returned.
template <class Info>
Expected<Info, PulseError> single(Expected<void, PulseError> ran, InfoList<Info>& list)
{
    if (!ran)
        return unexpected(ran.error());
    if (list.error != 0)
        return unexpected(PulseError{pa_strerror(list.error)});
    if (list.items.empty())
        return unexpected(PulseError{pa_strerror(PA_ERR_NOENTITY)});
    return std::move(list.items.front());
}

} // namespace

Expected<std::unique_ptr<PulseConnection>, PulseError>
PulseConnection::connect(const std::string& clientName, const std::string& server, std::chrono::milliseconds timeout)
{
    // A failing return below destroys the partial connection; the destructor handles a missing
    // loop or context.
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->m_mainloop = pa_threaded_mainloop_new();
    if (!connection->m_mainloop)
        return unexpected(PulseError{"cannot create the PulseAudio main loop"});
    connection->m_context =
        pa_context_new(pa_threaded_mainloop_get_api(connection->m_mainloop), clientName.c_str());
    if (!connection->m_context)
        return unexpected(PulseError{"cannot create the PulseAudio context"});
    // The state callback gets the connection itself, so each state change signals waitLocked.
    pa_context_set_state_callback(connection->m_context, &onContextState, connection.get());
    // An empty server string is passed as null, meaning the user's default server.
    if (pa_context_connect(connection->m_context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOFLAGS,
                           nullptr) < 0)
        return unexpected(connection->lastError());
    if (pa_threaded_mainloop_start(connection->m_mainloop) < 0)
        return unexpected(PulseError{"cannot start the PulseAudio main loop"});

    // Declared after the connection, the lock is released before a failing connection's destructor
    // takes it again.
    Lock lock(*connection);
    pa_context* context = connection->m_context;
    const bool ready =
        connection->waitLocked([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; }, timeout);
    // A context still connecting means the deadline passed; a failed or terminated one reports its
    // own error.
    if (!ready) {
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return unexpected(PulseError{pa_strerror(PA_ERR_TIMEOUT)});
        return unexpected(connection->lastError());
    }
    return connection;
}

PulseConnection::~PulseConnection()
{
    if (!m_mainloop)
        return;
    if (m_context) {
        {
            Lock lock(*this);
            // The callback is cleared first so no state change during disconnect reaches this
            // object as it goes away.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }
    // Stopped only after the lock is released, since stopping joins the loop thread, which takes
    // that lock.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

PulseConnection::Lock::Lock(const PulseConnection& connection)
    : m_mainloop(connection.m_mainloop)
{
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_mainloop);
}

// The caller must hold the loop lock. A 5000 ms timeout arms a timer 5,000,000 µs from now; a
// negative one is clamped to now.
bool PulseConnection::waitLocked(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    // Waiting on the loop thread would wait for ourselves.
    if (pa_threaded_mainloop_in_thread(m_mainloop))
        return false;
    DeadlineTimer timer{m_mainloop};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    pa_time_event* deadline =
        pa_context_rttime_new(m_context, pa_rtclock_now() + static_cast<pa_usec_t>(std::max<long long>(micros, 0)),
                              &onDeadline, &timer);
    // Without a timer the wait would be unbounded, so the current answer is returned at once.
    if (!deadline)
        return done();
    // The wait releases the lock while asleep. Every signal rechecks all three conditions, so a
    // failed or terminated context ends it early.
    while (!done() && !timer.fired && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_mainloop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    // The time event points at the stack timer, so it is freed before returning.
    api->time_free(deadline);
    // The predicate decides, so a completion that raced the deadline still counts.
    return done();
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

// Entry point for C callbacks whose userdata is a PulseConnection.
void PulseConnection::signalCallback(void* connection)
{
    static_cast<PulseConnection*>(connection)->signal();
}

PulseError PulseConnection::lastError() const
{
    return {pa_strerror(pa_context_errno(m_context))};
}

Expected<void, PulseError> PulseConnection::run(const std::function<pa_operation*(pa_context*)>& start,
                                                std::chrono::milliseconds timeout)
{
    // Waiting on the loop thread for its own work would deadlock, so such calls are refused.
    if (pa_threaded_mainloop_in_thread(m_mainloop))
        return unexpected(PulseError{"a PulseAudio request was made on its own loop thread"});
    Lock lock(*this);
    // Requests need a ready context; a failed one reports its own error.
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return unexpected(lastError());
    pa_operation* operation = start(m_context);
    if (!operation)
        return unexpected(lastError());
    pa_operation_set_state_callback(operation, &onOperationState, this);
    const bool finished =
        waitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeout);
    // Only DONE counts: an operation cancelled by the server or by a dying context is a failure.
    const bool succeeded = finished && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    // Cancelled on timeout so its callback cannot run later against the caller's local list or
    // result.
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    if (succeeded)
        return {};
    // A passed deadline with a live context is a timeout; otherwise the context's error explains
    // it.
    if (!finished && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        return unexpected(PulseError{pa_strerror(PA_ERR_TIMEOUT)});
    return unexpected(lastError());
}

Expected<PulseServerInfo, PulseError> PulseConnection::serverInfo(std::chrono::milliseconds timeout)
{
    std::optional<PulseServerInfo> result;
    // The captureless callback serves as a C function pointer and fills the optional through
    // userdata. Null info leaves it empty, reported as no-data.
    auto ran = run(
        [&result](pa_context* context) {
            return pa_context_get_server_info(
                context,
                [](pa_context*, const pa_server_info* info, void* userdata) {
                    if (info)
                        *static_cast<std::optional<PulseServerInfo>*>(userdata) =
                            PulseServerInfo{text(info->default_sink_name), text(info->default_source_name)};
                },
                &result);
        },
        timeout);
    if (!ran)
        return unexpected(ran.error());
    if (!result)
        return unexpected(PulseError{pa_strerror(PA_ERR_NODATA)});
    return std::move(*result);
}

Expected<PulseSinkInfo, PulseError> PulseConnection::sinkByName(const std::string& name,
                                                                std::chrono::milliseconds timeout)
{
    InfoList<PulseSinkInfo> list;
    auto ran = run(
        [&](pa_context* context) { return pa_context_get_sink_info_by_name(context, name.c_str(), &onSinkInfo, &list); },
        timeout);
    return single(std::move(ran), list);
}

Expected<PulseSourceInfo, PulseError> PulseConnection::sourceByName(const std::string& name,
                                                                    std::chrono::milliseconds timeout)
{
    InfoList<PulseSourceInfo> list;
    auto ran = run(
        [&](pa_context* context) {
            return pa_context_get_source_info_by_name(context, name.c_str(), &onSourceInfo, &list);
        },
        timeout);
    return single(std::move(ran), list);
}

Expected<PulseSourceInfo, PulseError> PulseConnection::sourceByIndex(std::uint32_t index,
                                                                     std::chrono::milliseconds timeout)
{
    InfoList<PulseSourceInfo> list;
    auto ran = run(
        [&](pa_context* context) { return pa_context_get_source_info_by_index(context, index, &onSourceInfo, &list); },
        timeout);
    return single(std::move(ran), list);
}

Expected<std::vector<PulseSourceInfo>, PulseError> PulseConnection::sources(std::chrono::milliseconds timeout)
{
    InfoList<PulseSourceInfo> list;
    auto ran =
        run([&](pa_context* context) { return pa_context_get_source_info_list(context, &onSourceInfo, &list); },
            timeout);
    // Unlike single, an empty list is a valid answer: a server without sources gives no error.
    if (!ran)
        return unexpected(ran.error());
    if (list.error != 0)
        return unexpected(PulseError{pa_strerror(list.error)});
    return std::move(list.items);
}

Expected<PulseSinkInfo, PulseError> PulseConnection::defaultSink(std::chrono::milliseconds timeout)
{
    // Two requests, each with the full timeout, so this can take up to twice it. An empty default
    // sink name is reported as no-entity.
    auto server = serverInfo(timeout);
    if (!server)
        return unexpected(server.error());
    if (server->defaultSinkName.empty())
        return unexpected(PulseError{pa_strerror(PA_ERR_NOENTITY)});
    return sinkByName(server->defaultSinkName, timeout);
}

} // namespace corvandle::audio
