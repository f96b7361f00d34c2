#pragma once

// Asks the update site whether a newer version of the program exists and keeps
// the answer for the preferences: the newer version and its download address,
// and a status line in the interface language (chosen when each text is set).
//
// The manifest is a JSON object whose member (the build's
// `updateManifestMember`) is an object with a text "version" and, optionally,
// a text "downloadUrl". It is fetched with GET, always from the network
// ("Cache-Control: no-cache"), with an idle time-out of 10 s; only a status
// 200-299 with a well-formed manifest counts. A failed check leaves an update
// found earlier in place.
//
// A download address named by the manifest is kept only when it is an absolute
// https address; any other makes the download button open the download page.
//
// Threading: main thread only. One check at a time: a check asked for while
// one runs is ignored. The service may be destroyed while a check waits for
// the server; the HTTP client must outlive it.

#include "common/BuildSettings.h"
#include "common/HttpClient.h"
#include "common/Lifetime.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace corvandle::integration {

// The version's numeric components: "v", "V" and spaces trimmed from both ends,
// split at "." with empty pieces dropped, each piece read as the decimal number
// of its leading digits ("2-rc1" is 2); a piece without leading digits or out
// of the 64-bit range reads 0.
QList<qint64> parseVersionComponents(QStringView version);

// Component-wise comparison, missing components counting as 0; an equal version
// is not newer.
bool isVersion(QStringView candidate, QStringView newerThan);

// The addresses of the update site.
struct UpdateSite {
    QUrl manifestURL;
    QString manifestMember;
    // Downloaded when the manifest names no address.
    QUrl defaultDownloadURL;
    // Opened when no update address is known.
    QUrl downloadPageURL;

    static UpdateSite fromSettings(const BuildSettings& settings);
};

// The manifest's entry for this program.
struct UpdateManifest {
    QString version;
    // The manifest's "downloadUrl" when it is text.
    std::optional<QString> downloadText;

    // Nothing for a body that is not a JSON object with `member` an object
    // holding a text "version".
    static std::optional<UpdateManifest> parse(const QByteArray& body, const QString& member);
};

class UpdateCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates NOTIFY isCheckingUpdatesChanged)
    Q_PROPERTY(QString availableUpdateVersion READ availableUpdateVersion NOTIFY availableUpdateVersionChanged)
    Q_PROPERTY(QUrl availableUpdateURL READ availableUpdateURL NOTIFY availableUpdateURLChanged)
    Q_PROPERTY(QString updateStatusMessage READ updateStatusMessage NOTIFY updateStatusMessageChanged)

public:
    static constexpr std::chrono::milliseconds kTimeout{10'000};

    using VersionSource = std::function<QString()>;
    using UrlOpener = std::function<bool(const QUrl&)>;

    // `currentVersion` is the running version (by default the build's);
    // `openUrl` shows a web page (by default the desktop's browser).
    UpdateCheck(HttpClient& http, UpdateSite site, VersionSource currentVersion = {}, UrlOpener openUrl = {},
                std::chrono::milliseconds timeout = kTimeout, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Published state; an empty text or address means none.
    bool isCheckingUpdates() const { return m_isCheckingUpdates; }
    QString availableUpdateVersion() const { return m_availableUpdateVersion; }
    QUrl availableUpdateURL() const { return m_availableUpdateURL; }
    QString updateStatusMessage() const { return m_updateStatusMessage; }

    // Starts a check unless one runs. A silent check shows only a newer version.
    void checkForUpdates(bool silent);
    // Opens the update's download address, else the download page.
    void openDownloadPage();

signals:
    void isCheckingUpdatesChanged();
    void availableUpdateVersionChanged();
    void availableUpdateURLChanged();
    void updateStatusMessageChanged();

private:
    QCoro::Task<> performUpdateCheck(bool silent);
    // The manifest's entry, or nothing when the check failed.
    QCoro::Task<std::optional<UpdateManifest>> fetchManifest();
    QUrl downloadURL(const UpdateManifest& manifest) const;
    void setChecking(bool checking);
    void setAvailableUpdate(const QString& version, const QUrl& url);
    void setStatusMessage(const QString& message);

    HttpClient& m_http;
    UpdateSite m_site;
    VersionSource m_currentVersion;
    UrlOpener m_openUrl;
    std::chrono::milliseconds m_timeout;

    bool m_isCheckingUpdates = false;
    QString m_availableUpdateVersion;
    QUrl m_availableUpdateURL;
    QString m_updateStatusMessage;
    Lifetime m_lifetime;
};

} // namespace corvandle::integration
