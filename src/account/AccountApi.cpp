/*
 * Turns the service's JSON bodies for the account, the team list and a team's folders into account
 * records. Small DTO structs each read their own keys from a JsonObjectReader. decodeJsonText
 * drives a DTO's read and reports failure as a JsonError, which decodingError maps to the
 * missing-data or wrong-format SystemError. serverErrorMessage reads error bodies loosely with
 * QJsonDocument instead, and serviceRequest builds the common request shape.
 */
#include "account/AccountApi.h"

#include "common/StrictJson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvandle::account {

namespace {

struct ProfileDTO {
    std::optional<QString> email;
    std::optional<QString> displayName;

    static ProfileDTO read(JsonObjectReader& reader)
    {
        return {reader.optionalString(QStringLiteral("email")), reader.optionalString(QStringLiteral("displayName"))};
    }
};

// The profile is an optional nested object; decodeAccountMe records whether it was present
// separately from its fields.
struct AccountMeDTO {
    QString accountID;
    std::optional<ProfileDTO> profile;

    static AccountMeDTO read(JsonObjectReader& reader)
    {
        AccountMeDTO dto;
        dto.accountID = reader.string(QStringLiteral("accountID"));
        dto.profile = reader.optionalNested<ProfileDTO>(QStringLiteral("profile"));
        return dto;
    }
};

struct TeamDTO {
    QString id;
    QString name;
    // The service may send either spelling of plan and role; decodeTeamList picks one of each
    // pair.
    std::optional<QString> plan, planTier, role, myRole, membershipStatus;

    static TeamDTO read(JsonObjectReader& reader)
    {
        TeamDTO dto;
        dto.id = reader.string(QStringLiteral("id"));
        dto.name = reader.string(QStringLiteral("name"));
        dto.plan = reader.optionalString(QStringLiteral("plan"));
        dto.planTier = reader.optionalString(QStringLiteral("planTier"));
        dto.role = reader.optionalString(QStringLiteral("role"));
        dto.myRole = reader.optionalString(QStringLiteral("myRole"));
        dto.membershipStatus = reader.optionalString(QStringLiteral("membershipStatus"));
        return dto;
    }
};

struct TeamListDTO {
    QList<TeamDTO> teams;
    // "teams" is required, and each element is read as a TeamDTO, so one bad element fails the
    // whole list.
    static TeamListDTO read(JsonObjectReader& reader) { return {reader.list<TeamDTO>(QStringLiteral("teams"))}; }
};

struct FolderDTO {
    MacTeamFolder folder;
    static FolderDTO read(JsonObjectReader& reader)
    {
        return {MacTeamFolder{reader.string(QStringLiteral("id")), reader.string(QStringLiteral("name"))}};
    }
};

struct TeamFoldersDTO {
    QList<FolderDTO> folders;
    static TeamFoldersDTO read(JsonObjectReader& reader)
    {
        return {reader.list<FolderDTO>(QStringLiteral("folders"))};
    }
};

// Only a missing key gives missing-data; every other JSON error kind gives wrong-format.
SystemError decodingError(const JsonError& error)
{
    return error.kind == JsonError::Kind::Missing ? SystemError::missingData() : SystemError::wrongFormat();
}

} // namespace

Expected<AccountMeResponse, SystemError> decodeAccountMe(const QByteArray& body)
{
    const auto dto = decodeJsonText<AccountMeDTO>(body);
    if (!dto)
        return unexpected(decodingError(dto.error()));
    AccountMeResponse response;
    response.accountID = dto->accountID;
    // hasProfile is true whenever the object is present, even when neither email nor displayName
    // is set.
    if (dto->profile) {
        response.hasProfile = true;
        response.email = dto->profile->email;
        response.displayName = dto->profile->displayName;
    }
    return response;
}

Expected<QList<MacTeamWorkspace>, SystemError> decodeTeamList(const QByteArray& body)
{
    const auto dto = decodeJsonText<TeamListDTO>(body);
    if (!dto)
        return unexpected(decodingError(dto.error()));
    QList<MacTeamWorkspace> teams;
    for (const TeamDTO& team : dto->teams) {
        // An absent status counts as active, and the comparison ignores case, so "Removed" is
        // skipped while "pending" is kept.
        if (team.membershipStatus.value_or(QStringLiteral("active")).toLower() == QLatin1String("removed"))
            continue;
        // "plan" wins over "planTier" and "role" over "myRole"; with no plan and a planTier of
        // "pro", the tier is "pro".
        teams.append(MacTeamWorkspace{team.id, team.name, team.plan ? team.plan : team.planTier,
                                      team.role ? team.role : team.myRole});
    }
    return teams;
}

Expected<QList<MacTeamFolder>, SystemError> decodeTeamFolders(const QByteArray& body)
{
    const auto dto = decodeJsonText<TeamFoldersDTO>(body);
    if (!dto)
        return unexpected(decodingError(dto.error()));
    QList<MacTeamFolder> folders;
    for (const FolderDTO& entry : dto->folders)
        folders.append(entry.folder);
    return folders;
}

std::optional<QString> serverErrorMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Keys are tried in this order and non-string values are skipped: {"error": {...}, "code":
    // "x"} gives "x".
    for (const char* key : {"message", "error_description", "error", "code"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

HttpRequest serviceRequest(const QUrl& apiBaseURL, QByteArray method, const QByteArray& encodedPath,
                           const QString& accessToken)
{
    // Trailing slashes are cut so the join adds exactly one: a base ending "/v1//" becomes "/v1" +
    // "/" + path.
    QByteArray base = apiBaseURL.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    HttpRequest request;
    request.method = std::move(method);
    // The path must already be percent-encoded; StrictMode makes malformed encoding yield an
    // invalid URL instead of being corrected.
    request.url = QUrl::fromEncoded(base + '/' + encodedPath, QUrl::StrictMode);
    request.timeout = std::chrono::seconds(60);
    // The token goes in the service's own header, not the standard Authorization header.
    request.headers = {
        {"X-Corvandle-Account-Authorization", "Bearer " + accessToken.toUtf8()},
        {"X-Corvandle-Client", "macos"},
    };
    return request;
}

} // namespace corvandle::account
