#pragma once

// SessionVault kept in memory, with both stores (current and legacy), so the
// restore's move out of the legacy store runs. Tests can make the current store
// refuse items, hold reads back as a slow keyring would, and inspect what was
// written. Reads answer at once unless held.

#include "account/SessionVault.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace corvandle::test {

class InMemorySessionVault final : public account::SessionVault {
public:
    QCoro::Task<std::optional<QByteArray>> read(Store store) override
    {
        ++m_reads;
        // Answered as a store that runs its calls in order would: with what it
        // held when asked, whatever was written after.
        const std::optional<QByteArray> held = item(store);
        if (m_gate) {
            QFuture<void> opened = m_gate->future();
            co_await opened;
        }
        co_return held;
    }
    WriteStatus write(Store store, const QByteArray& data) override
    {
        if (store == Store::DataProtection && m_refuseDataProtection)
            return WriteStatus::Refused;
        ++m_writes;
        m_items[store] = data;
        return WriteStatus::Accepted;
    }
    void erase(Store store) override { m_items.erase(store); }

    // Inspection and set-up.
    void put(Store store, QByteArray data) { m_items[store] = std::move(data); }
    std::optional<QByteArray> item(Store store) const
    {
        const auto it = m_items.find(store);
        return it == m_items.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    void refuseDataProtection(bool refuse) { m_refuseDataProtection = refuse; }
    // Reads wait until answerReads() before they answer.
    void holdReads()
    {
        m_gate = std::make_shared<QPromise<void>>();
        m_gate->start();
    }
    void answerReads()
    {
        if (const auto gate = std::exchange(m_gate, nullptr))
            gate->finish();
    }
    int writes() const { return m_writes; }
    int reads() const { return m_reads; }

private:
    std::map<Store, QByteArray> m_items;
    bool m_refuseDataProtection = false;
    std::shared_ptr<QPromise<void>> m_gate;
    int m_writes = 0;
    int m_reads = 0;
};

} // namespace corvandle::test
