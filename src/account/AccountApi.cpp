#include "account/AccountApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvandle::account {

namespace {

using Decoded = Expected<void, SystemError>;

Decoded requiredString(const QJsonObject& object, const char* key, QString& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return unexpected(SystemError::missingData());
    if (!value.isString())
        return unexpected(SystemError::wrongFormat());
    out = value.toString();
    return {};
}

Decoded optionalString(const QJsonObject& object, const char* key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return {};
    }
    if (!value.isString())
        return unexpected(SystemError::wrongFormat());
    out = value.toString();
    return {};
}

Expected<QJsonObject, SystemError> parseObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unexpected(SystemError::wrongFormat());
    return document.object();
}

Expected<QJsonArray, SystemError> requiredArray(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return unexpected(SystemError::missingData());
    if (!value.isArray())
        return unexpected(SystemError::wrongFormat());
    return value.toArray();
}

} // namespace

Expected<AccountMeResponse, SystemError> decodeAccountMe(const QByteArray& body)
{
    auto object = parseObject(body);
    if (!object)
        return unexpected(object.error());
    AccountMeResponse response;
    if (auto ok = requiredString(*object, "accountID", response.accountID); !ok)
        return unexpected(ok.error());
    const QJsonValue profile = object->value(QLatin1String("profile"));
    if (profile.isUndefined() || profile.isNull())
        return response;
    if (!profile.isObject())
        return unexpected(SystemError::wrongFormat());
    response.hasProfile = true;
    const QJsonObject fields = profile.toObject();
    if (auto ok = optionalString(fields, "email", response.email); !ok)
        return unexpected(ok.error());
    if (auto ok = optionalString(fields, "displayName", response.displayName); !ok)
        return unexpected(ok.error());
    return response;
}

namespace {

// A body {"<key>": [ {...}, ... ]}; `decodeEntry` fills one item from one entry
// object and returns false to skip it. The first bad entry fails the whole list.
template <class Item, class DecodeEntry>
Expected<QList<Item>, SystemError> decodeList(const QByteArray& body, const char* key, DecodeEntry decodeEntry)
{
    auto object = parseObject(body);
    if (!object)
        return unexpected(object.error());
    auto entries = requiredArray(*object, key);
    if (!entries)
        return unexpected(entries.error());

    QList<Item> result;
    for (const QJsonValue& entry : *entries) {
        if (!entry.isObject())
            return unexpected(SystemError::wrongFormat());
        Item item;
        const Expected<bool, SystemError> keep = decodeEntry(entry.toObject(), item);
        if (!keep)
            return unexpected(keep.error());
        if (keep.value())
            result.append(item);
    }
    return result;
}

Decoded firstFailure(std::initializer_list<Decoded> steps)
{
    for (const Decoded& step : steps) {
        if (!step)
            return step;
    }
    return {};
}

} // namespace

Expected<QList<MacTeamWorkspace>, SystemError> decodeTeamList(const QByteArray& body)
{
    return decodeList<MacTeamWorkspace>(
        body, "teams", [](const QJsonObject& team, MacTeamWorkspace& workspace) -> Expected<bool, SystemError> {
            std::optional<QString> plan, planTier, role, myRole, membershipStatus;
            const Decoded decoded = firstFailure({
                requiredString(team, "id", workspace.id),
                requiredString(team, "name", workspace.name),
                optionalString(team, "plan", plan),
                optionalString(team, "planTier", planTier),
                optionalString(team, "role", role),
                optionalString(team, "myRole", myRole),
                optionalString(team, "membershipStatus", membershipStatus),
            });
            if (!decoded)
                return unexpected(decoded.error());
            if (membershipStatus.value_or(QStringLiteral("active")).toLower() == QLatin1String("removed"))
                return false;
            workspace.planTier = plan ? plan : planTier;
            workspace.memberRole = role ? role : myRole;
            return true;
        });
}

Expected<QList<MacTeamFolder>, SystemError> decodeTeamFolders(const QByteArray& body)
{
    return decodeList<MacTeamFolder>(
        body, "folders", [](const QJsonObject& folder, MacTeamFolder& item) -> Expected<bool, SystemError> {
            const Decoded decoded =
                firstFailure({requiredString(folder, "id", item.id), requiredString(folder, "name", item.name)});
            if (!decoded)
                return unexpected(decoded.error());
            return true;
        });
}

std::optional<QString> serverErrorMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char* key : {"message", "error_description", "error", "code"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

} // namespace corvandle::account
