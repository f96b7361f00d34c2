/*
 * Reads, writes and names a recording's delivery destination, either the personal cloud library or
 * a team carrying an id and name. read accepts exactly one of the two keys and yields the personal
 * default on failure, while write always emits a single-key object.
 */
#include "library/MacSyncDestination.h"

namespace corvandle::library {

namespace {
const QString kPersonalKey = QStringLiteral("personalICloud");
const QString kTeamKey = QStringLiteral("team");

struct TeamCase {
    QString id;
    QString name;

    static TeamCase read(JsonObjectReader& reader)
    {
        TeamCase carried;
        carried.id = reader.string(QStringLiteral("id"));
        carried.name = reader.string(QStringLiteral("name"));
        return carried;
    }
};
} // namespace

MacSyncDestination MacSyncDestination::team(QString id, QString name)
{
    MacSyncDestination destination;
    destination.m_isTeam = true;
    destination.m_teamID = std::move(id);
    destination.m_teamName = std::move(name);
    return destination;
}

QString MacSyncDestination::id() const
{
    // For example, team id "abc" gives "team-abc".
    return m_isTeam ? QStringLiteral("team-") + m_teamID : QStringLiteral("personal-icloud");
}

MacSyncDestination MacSyncDestination::read(JsonObjectReader& reader)
{
    // A key whose value is null still names a case; that value then fails to read as an object.
    const bool hasPersonal = reader.contains(kPersonalKey);
    const bool hasTeam = reader.contains(kTeamKey);
    // Both keys or neither fail the read: {} and an object holding both "personalICloud" and
    // "team" both land here.
    if (hasPersonal == hasTeam) {
        reader.failHere(QStringLiteral("Invalid number of keys found, expected one."));
        return {};
    }
    if (hasPersonal) {
        // The value is read only so that a non-object value fails; what it holds is discarded.
        reader.object(kPersonalKey); // its contents carry nothing
        return {};
    }
    const auto carried = reader.nested<TeamCase>(kTeamKey);
    // A failure while reading the team's fields gives the personal default rather than a
    // half-filled team.
    return reader.ok() ? team(carried.id, carried.name) : MacSyncDestination();
}

void MacSyncDestination::write(JsonObjectWriter& writer) const
{
    if (!m_isTeam) {
        writer.object(kPersonalKey, QJsonObject());
        return;
    }
    writer.object(kTeamKey, QJsonObject{{QStringLiteral("id"), m_teamID}, {QStringLiteral("name"), m_teamName}});
}

} // namespace corvandle::library
