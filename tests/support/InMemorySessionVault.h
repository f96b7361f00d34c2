#pragma once

// SessionVault kept in memory, with both stores (current and legacy), so the
// restore's move out of the legacy store runs. Tests can make the current store
// refuse items and inspect what was written.

#include "account/SessionVault.h"

#include <QByteArray>

#include <map>
#include <optional>

namespace corvandle::test {

class InMemorySessionVault final : public account::SessionVault {
public:
    std::optional<QByteArray> read(Store store) override
    {
        ++m_reads;
        const auto it = m_items.find(store);
        if (it == m_items.end())
            return std::nullopt;
        return it->second;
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
    int writes() const { return m_writes; }
    int reads() const { return m_reads; }

private:
    std::map<Store, QByteArray> m_items;
    bool m_refuseDataProtection = false;
    int m_writes = 0;
    int m_reads = 0;
};

} // namespace corvandle::test
