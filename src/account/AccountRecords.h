#pragma once

// The signed-in account, its teams and a team's folders, as the rest of the
// program reads them. Value types; the program keeps them in memory only.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace corvandle::account {

struct MacAccountProfile {
    Q_GADGET
    Q_PROPERTY(QString accountID MEMBER accountID CONSTANT)
    // Empty when the account has none.
    Q_PROPERTY(QString email READ emailText CONSTANT)
    Q_PROPERTY(QString displayName READ displayNameText CONSTANT)

public:
    QString accountID;
    std::optional<QString> email;
    std::optional<QString> displayName;
    QString emailText() const { return email.value_or(QString()); }
    QString displayNameText() const { return displayName.value_or(QString()); }
    friend bool operator==(const MacAccountProfile&, const MacAccountProfile&) = default;
};

struct MacTeamWorkspace {
    QString id;
    QString name;
    std::optional<QString> planTier;
    std::optional<QString> memberRole;
    friend bool operator==(const MacTeamWorkspace&, const MacTeamWorkspace&) = default;
};

struct MacTeamFolder {
    QString id;
    QString name;
    friend bool operator==(const MacTeamFolder&, const MacTeamFolder&) = default;
};

using TeamFolders = QHash<QString, QList<MacTeamFolder>>;

} // namespace corvandle::account
