#pragma once

#include "common/StrictJson.h"

#include <QHashFunctions>
#include <QObject>
#include <QString>

namespace corvandle::library {

// Where a recording is delivered: the personal cloud library (the default) or a team
// space of the service. JSON form: {"personalICloud": {}} or {"team": {"id": ..., "name": ...}}.
// A value type of the views too (read-only properties).
class MacSyncDestination {
    Q_GADGET
    Q_PROPERTY(bool isTeam READ isTeam CONSTANT)
    Q_PROPERTY(QString teamID READ teamID CONSTANT)
    Q_PROPERTY(QString teamName READ teamName CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)

public:
    MacSyncDestination() = default; // personalICloud

    static MacSyncDestination personalICloud() { return {}; }
    static MacSyncDestination team(QString id, QString name);

    bool isTeam() const { return m_isTeam; }
    // The carried team id and name; empty for personalICloud.
    const QString& teamID() const { return m_teamID; }
    const QString& teamName() const { return m_teamName; }

    // Identity text: "personal-icloud", or "team-" followed by the team id.
    QString id() const;

    static MacSyncDestination read(JsonObjectReader& reader);
    void write(JsonObjectWriter& writer) const;

    friend bool operator==(const MacSyncDestination&, const MacSyncDestination&) = default;

private:
    bool m_isTeam = false;
    QString m_teamID;
    QString m_teamName;
};

inline size_t qHash(const MacSyncDestination& destination, size_t seed = 0)
{
    return qHashMulti(seed, destination.isTeam(), destination.teamID(), destination.teamName());
}

} // namespace corvandle::library
