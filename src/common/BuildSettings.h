#pragma once

// The deployment's fixed addresses and identifiers, chosen when the program is
// built (CMake cache variables, see src/common/CMakeLists.txt). One value of
// this type is made at start-up and handed to the services that need it, so
// tests can point every service at a loopback server instead.

#include "common/Expected.h"

#include <QString>
#include <QUrl>

namespace corvandle {

struct BuildSettings {
    // Corvandle service API, scheme and host only.
    QUrl apiBaseURL;
    // Identity-provider (Cognito user pool) JSON endpoint, path "/".
    QUrl cognitoEndpointURL;
    QString emailClientID;
    QString federatedClientID;
    // Fixed head of the throwaway password of a federated sign-up.
    QString signUpPasswordPrefix;
    // Apple's authorization page ("/auth/authorize").
    QUrl appleAuthorizationEndpoint;
    // Google's authorization page ("/o/oauth2/v2/auth") and token endpoint ("/token").
    QUrl googleAuthorizationEndpoint;
    QUrl googleTokenEndpoint;
    QString googleClientID;
    QString googleCallbackScheme;
    // The service's web app; the web sign-in page lies under it at "/login/".
    QUrl webAppBaseURL;
    // Public web site holding the update manifest and the download (scheme and
    // host); the manifest lies at "/desktop-version.json".
    QUrl updateSiteBaseURL;
    // The manifest's member describing this program's latest version.
    QString updateManifestMember;
    // Paths on the update site (each starting with "/"): the download used when
    // the manifest names none, and the download page.
    QString updateDownloadPath;
    QString updateDownloadPagePath;

    // The values this binary was built with.
    static BuildSettings fromBuild();

    // The web sign-in page that Apple's authorization redirects to.
    QUrl webSignInPageURL() const;
    // The update manifest, the default download and the download page.
    QUrl updateManifestURL() const;
    QUrl updateDownloadURL() const;
    QUrl updateDownloadPageURL() const;

    // Every address must be absolute and https; plain http is accepted only for a
    // loopback host (local test servers). The error names the offending setting.
    Expected<void, QString> validate() const;
};

// True for "localhost" and literal loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

} // namespace corvandle
