// GLib's headers use "signals" as an identifier: they come before any Qt header.
#include <libsecret/secret.h>

#include "account/SecretServiceVault.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <future>

namespace corvandle::account {

namespace {

// Attribute names of a generic password, so other Secret Service tools
// (secret-tool, Seahorse) show and find the item like any other.
const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr const char* kItemLabel = "Corvandle sign-in session";

GHashTable* itemAttributes()
{
    return secret_attributes_build(&kSchema, "service", kSessionItemService, "account", kSessionItemAccount, nullptr);
}

void dropError(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

// Matching items, without unlocking anything; secrets loaded for unlocked ones
// when asked.
GList* findItems(SecretService* service, bool loadSecrets, GCancellable* cancellable)
{
    GHashTable* attributes = itemAttributes();
    GError* error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL
                                                      | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GList* items = secret_service_search_sync(service, &kSchema, attributes, flags, cancellable, &error);
    dropError(error);
    g_hash_table_unref(attributes);
    return items;
}

// The answer to one read, given once: by the worker, by the deadline, or (none)
// when the read is dropped unanswered.
class ReadAnswer {
public:
    ReadAnswer() { m_promise.start(); }
    ~ReadAnswer() { give(std::nullopt); }
    ReadAnswer(const ReadAnswer&) = delete;
    ReadAnswer& operator=(const ReadAnswer&) = delete;

    QFuture<std::optional<QByteArray>> future() { return m_promise.future(); }

    // Any thread; only the first answer counts.
    void give(std::optional<QByteArray> value)
    {
        if (m_given.exchange(true))
            return;
        m_promise.addResult(std::move(value));
        m_promise.finish();
    }

private:
    QPromise<std::optional<QByteArray>> m_promise;
    std::atomic<bool> m_given{false};
};

} // namespace

struct SecretServiceVault::Backend {
    SecretService* service = nullptr;
    // Cancelled (from the destructor's thread) to end a call that outlasts the
    // shut-down deadline; every later call then fails at once.
    GCancellable* cancellable = g_cancellable_new();

    ~Backend()
    {
        if (service)
            g_object_unref(service);
        g_object_unref(cancellable);
    }

    // Retried on every call until a Secret Service answers: one may start later.
    SecretService* connect()
    {
        if (!service) {
            GError* error = nullptr;
            service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
            dropError(error);
        }
        return service;
    }

    std::optional<QByteArray> read()
    {
        if (!connect())
            return std::nullopt;
        std::optional<QByteArray> result;
        GList* items = findItems(service, true, cancellable);
        for (GList* node = items; node && !result; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            if (secret_item_get_locked(item))
                continue;
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                result = QByteArray(bytes, static_cast<qsizetype>(length));
                secret_value_unref(value);
            }
        }
        g_list_free_full(items, g_object_unref);
        return result;
    }

    void write(const QByteArray& data)
    {
        if (!connect())
            return;
        GError* error = nullptr;
        SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, cancellable, &error);
        dropError(error);
        if (!collection)
            return;
        // Writing into a locked collection would make the keyring prompt.
        if (!secret_collection_get_locked(collection)) {
            GHashTable* attributes = itemAttributes();
            SecretValue* value = secret_value_new(data.constData(), data.size(), "application/json");
            SecretItem* item = secret_item_create_sync(collection, &kSchema, attributes, kItemLabel, value,
                                                       SECRET_ITEM_CREATE_REPLACE, cancellable, &error);
            dropError(error);
            if (item)
                g_object_unref(item);
            secret_value_unref(value);
            g_hash_table_unref(attributes);
        }
        g_object_unref(collection);
    }

    void erase()
    {
        if (!connect())
            return;
        GList* items = findItems(service, false, cancellable);
        for (GList* node = items; node; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            // Deleting a locked item could prompt: it stays.
            if (secret_item_get_locked(item))
                continue;
            GError* error = nullptr;
            secret_item_delete_sync(item, cancellable, &error);
            dropError(error);
        }
        g_list_free_full(items, g_object_unref);
    }
};

SecretServiceVault::SecretServiceVault(std::chrono::milliseconds readDeadline,
                                       std::chrono::milliseconds shutdownDeadline)
    : m_readDeadline(readDeadline)
    , m_shutdownDeadline(shutdownDeadline)
    , m_backend(std::make_unique<Backend>())
    , m_worker([this] { run(); })
{
}

SecretServiceVault::~SecretServiceVault()
{
    std::deque<Job> dropped;
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
        m_drained.wait_for(lock, m_shutdownDeadline, [this] { return m_unfinishedWrites == 0; });
        // Left: reads, and past the deadline the writes of a Secret Service that
        // hangs, lost as they would be if the program were killed.
        dropped.swap(m_jobs);
        if (m_running)
            g_cancellable_cancel(m_backend->cancellable);
    }
    m_worker.join();
}

void SecretServiceVault::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (job.mustFinish)
            ++m_unfinishedWrites;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SecretServiceVault::run()
{
    // GDBus delivers the signals of objects made here to this thread's default
    // context. Without a private one they would land in the global context,
    // which Qt's event loop runs on the main thread, racing this worker.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    runJobs();
    m_backend.reset();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

void SecretServiceVault::runJobs()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and everything queued has run or was dropped
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        lock.unlock();
        job.run();
        job.run = nullptr; // what it held goes before the next job
        lock.lock();
        m_running = false;
        if (job.mustFinish)
            --m_unfinishedWrites;
        m_drained.notify_all();
    }
}

QCoro::Task<std::optional<QByteArray>> SecretServiceVault::read(Store store)
{
    if (store == Store::Legacy)
        co_return std::nullopt;
    auto answer = std::make_shared<ReadAnswer>();
    QFuture<std::optional<QByteArray>> answered = answer->future();
    post({[this, answer] { answer->give(m_backend->read()); }});
    QTimer::singleShot(m_readDeadline, [late = std::weak_ptr<ReadAnswer>(answer)] {
        if (const auto waiting = late.lock())
            waiting->give(std::nullopt);
    });
    answer.reset(); // the queued call holds it now
    co_return co_await answered;
}

bool SecretServiceVault::isAvailable()
{
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    post({[this, promise] { promise->set_value(m_backend->connect() != nullptr); }});
    return future.wait_for(m_readDeadline) == std::future_status::ready && future.get();
}

SessionVault::WriteStatus SecretServiceVault::write(Store store, const QByteArray& data)
{
    if (store == Store::Legacy)
        return WriteStatus::Refused;
    post({[this, data] { m_backend->write(data); }, true});
    return WriteStatus::Accepted;
}

void SecretServiceVault::erase(Store store)
{
    if (store == Store::Legacy)
        return;
    post({[this] { m_backend->erase(); }, true});
}

bool SecretServiceVault::waitForIdle(std::chrono::milliseconds deadline)
{
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    post({[promise] { promise->set_value(); }});
    return future.wait_for(deadline) == std::future_status::ready;
}

} // namespace corvandle::account
