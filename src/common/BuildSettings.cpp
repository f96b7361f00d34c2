/*
 * Fills the build's settings from compile-time UTF-8 constants. It also derives the sign-in page
 * and update addresses by appending fixed or configured paths to their base addresses, and checks
 * the whole set. validate checks the addresses first, then the required texts, then the paths, and
 * reports only the first failure, as a message naming the setting.
 */
#include "common/BuildSettings.h"

#include "BuildSettingsValues.h"

#include <QHostAddress>

namespace corvandle {

// Each value is copied from the generated constants without checks; an empty or malformed one
// shows up only in validate().
BuildSettings BuildSettings::fromBuild()
{
    BuildSettings s;
    s.apiBaseURL = QUrl(QString::fromUtf8(build::kApiBaseURL));
    s.cognitoEndpointURL = QUrl(QString::fromUtf8(build::kCognitoEndpointURL));
    s.emailClientID = QString::fromUtf8(build::kEmailClientID);
    s.federatedClientID = QString::fromUtf8(build::kFederatedClientID);
    s.signUpPasswordPrefix = QString::fromUtf8(build::kSignUpPasswordPrefix);
    s.appleAuthorizationEndpoint = QUrl(QString::fromUtf8(build::kAppleAuthorizationEndpoint));
    s.googleAuthorizationEndpoint = QUrl(QString::fromUtf8(build::kGoogleAuthorizationEndpoint));
    s.googleTokenEndpoint = QUrl(QString::fromUtf8(build::kGoogleTokenEndpoint));
    s.googleClientID = QString::fromUtf8(build::kGoogleClientID);
    s.googleCallbackScheme = QString::fromUtf8(build::kGoogleCallbackScheme);
    s.webAppBaseURL = QUrl(QString::fromUtf8(build::kWebAppBaseURL));
    s.updateSiteBaseURL = QUrl(QString::fromUtf8(build::kUpdateSiteBaseURL));
    s.updateManifestMember = QString::fromUtf8(build::kUpdateManifestMember);
    s.updateDownloadPath = QString::fromUtf8(build::kUpdateDownloadPath);
    s.updateDownloadPagePath = QString::fromUtf8(build::kUpdateDownloadPagePath);
    return s;
}

namespace {

// The base address with `path` (which starts with "/") appended to its own path.
QUrl underBase(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    // Every trailing slash is removed first so the join never doubles one: base path "/app/" with
    // "/login/" gives "/app/login/". The base's scheme, host and query stay as they were.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

} // namespace

QUrl BuildSettings::webSignInPageURL() const
{
    return underBase(webAppBaseURL, QStringLiteral("/login/"));
}

QUrl BuildSettings::updateManifestURL() const
{
    return underBase(updateSiteBaseURL, QStringLiteral("/desktop-version.json"));
}

QUrl BuildSettings::updateDownloadURL() const
{
    // The configured path is appended as it stands; validate() requires it to start with "/".
    return underBase(updateSiteBaseURL, updateDownloadPath);
}

QUrl BuildSettings::updateDownloadPageURL() const
{
    return underBase(updateSiteBaseURL, updateDownloadPagePath);
}

bool isLoopbackHost(const QString& host)
{
    // Only the name "localhost" is matched as text, in any case. Anything else must parse as an IP
    // address in a loopback range, so a plain host name such as "myhost" is not loopback.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {

Expected<void, QString> checkAddress(const char* name, const QUrl& url)
{
    const QString setting = QString::fromLatin1(name);
    // Relative and host-less URLs fail first, which also covers a setting left empty.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return unexpected(setting + QStringLiteral(" is not an absolute URL"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return {};
    return unexpected(setting + QStringLiteral(" must use https"));
}

Expected<void, QString> checkText(const char* name, const QString& value)
{
    // Only emptiness is checked; a value made of spaces passes.
    if (value.isEmpty())
        return unexpected(QString::fromLatin1(name) + QStringLiteral(" is empty"));
    return {};
}

Expected<void, QString> checkPath(const char* name, const QString& value)
{
    // An empty path fails here too, since it does not start with "/".
    if (!value.startsWith(QLatin1Char('/')))
        return unexpected(QString::fromLatin1(name) + QStringLiteral(" must start with /"));
    return {};
}

} // namespace

Expected<void, QString> BuildSettings::validate() const
{
    // Each table's order is the order of checking, so the first failing setting in it is the one
    // reported.
    const std::pair<const char*, const QUrl*> addresses[] = {
        {"apiBaseURL", &apiBaseURL},
        {"cognitoEndpointURL", &cognitoEndpointURL},
        {"appleAuthorizationEndpoint", &appleAuthorizationEndpoint},
        {"googleAuthorizationEndpoint", &googleAuthorizationEndpoint},
        {"googleTokenEndpoint", &googleTokenEndpoint},
        {"webAppBaseURL", &webAppBaseURL},
        {"updateSiteBaseURL", &updateSiteBaseURL},
    };
    for (const auto& [name, url] : addresses) {
        // A failed check is returned unchanged, which ends the walk.
        if (auto checked = checkAddress(name, *url); !checked)
            return checked;
    }
    const std::pair<const char*, const QString*> texts[] = {
        {"emailClientID", &emailClientID},
        {"federatedClientID", &federatedClientID},
        {"signUpPasswordPrefix", &signUpPasswordPrefix},
        {"googleClientID", &googleClientID},
        {"googleCallbackScheme", &googleCallbackScheme},
        {"updateManifestMember", &updateManifestMember},
    };
    for (const auto& [name, text] : texts) {
        if (auto checked = checkText(name, *text); !checked)
            return checked;
    }
    const std::pair<const char*, const QString*> paths[] = {
        {"updateDownloadPath", &updateDownloadPath},
        {"updateDownloadPagePath", &updateDownloadPagePath},
    };
    for (const auto& [name, path] : paths) {
        if (auto checked = checkPath(name, *path); !checked)
            return checked;
    }
    return {};
}

} // namespace corvandle
