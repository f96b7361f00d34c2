/*
 * Checks for updates by fetching a JSON manifest over HTTP, comparing its version with the running
 * one, and publishing the result through Qt properties with change signals. checkForUpdates sets
 * the checking state and starts the performUpdateCheck coroutine, which awaits fetchManifest and
 * then sets the available version, the address and the status line. m_lifetime is ended in the
 * destructor, so a check still waiting for its reply returns without touching the destroyed
 * object. Version strings are compared component by component with parseVersionComponents.
 */
#include "integration/UpdateCheck.h"

#include "common/AppVersion.h"
#include "integration/SystemSettingsLinks.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <string>

namespace corvandle::integration {

namespace {

bool isTrimmed(QChar c)
{
    return c == u'v' || c == u'V' || c == u' ';
}

// The decimal number of the piece's leading run of numeric characters; 0 when
// that run is empty, holds anything but ASCII digits (other scripts' digits,
// fractions) or does not fit in 64 bits.
qint64 leadingNumber(QStringView piece)
{
    // The run ends at the first character that is not numeric in Unicode terms; for example,
    // "12abc" gives the run "12".
    const auto runEnd = std::find_if(piece.begin(), piece.end(), [](QChar c) { return !c.isNumber(); });
    const QStringView run = piece.first(runEnd - piece.begin());
    const bool asciiDigits =
        !run.isEmpty() && std::all_of(run.begin(), run.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!asciiDigits)
        return 0;
    const std::string digits = run.toLatin1().toStdString();
    qint64 value = 0;
    // For a run such as "99999999999999999999" (20 digits), which is larger than the qint64
    // maximum, from_chars reports out of range and the piece reads 0.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value;
}

bool isHttpsAddress(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

} // namespace

QList<qint64> parseVersionComponents(QStringView version)
{
    // Trimming both ends turns " v1.2.0 " into "1.2.0", which gives [1, 2, 0]; "1..2" gives [1, 2]
    // because empty pieces are skipped.
    while (!version.isEmpty() && isTrimmed(version.front()))
        version = version.sliced(1);
    while (!version.isEmpty() && isTrimmed(version.back()))
        version.chop(1);
    QList<qint64> components;
    for (QStringView piece : version.split(u'.', Qt::SkipEmptyParts))
        components.append(leadingNumber(piece));
    return components;
}

bool isVersion(QStringView candidate, QStringView newerThan)
{
    const QList<qint64> left = parseVersionComponents(candidate);
    const QList<qint64> right = parseVersionComponents(newerThan);
    // For "1.2" against "1.2.0", the missing third component counts as 0, so the versions are
    // equal and the result is false; for "1.10" against "1.9", 10 is greater than 9, so the result
    // is true.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 a = i < left.size() ? left[i] : 0;
        const qint64 b = i < right.size() ? right[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

UpdateSite UpdateSite::fromSettings(const BuildSettings& settings)
{
    return {settings.updateManifestURL(), settings.updateManifestMember, settings.updateDownloadURL(),
            settings.updateDownloadPageURL()};
}

std::optional<UpdateManifest> UpdateManifest::parse(const QByteArray& body, const QString& member)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Both malformed JSON and a top-level array give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue entry = document.object().value(member);
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString())
        return std::nullopt;
    // A "downloadUrl" that is not text is treated as absent, so the default download address is
    // used.
    UpdateManifest manifest{version.toString(), std::nullopt};
    if (const QJsonValue download = object.value(QLatin1String("downloadUrl")); download.isString())
        manifest.downloadText = download.toString();
    return manifest;
}

// An empty version source or opener is replaced by the build's version or the desktop's URL
// handler, so neither is ever called empty.
UpdateCheck::UpdateCheck(HttpClient& http, UpdateSite site, VersionSource currentVersion, UrlOpener openUrl,
                         std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_site(std::move(site))
    , m_currentVersion(currentVersion ? std::move(currentVersion) : VersionSource(applicationVersion))
    , m_openUrl(openUrl ? std::move(openUrl) : SystemSettingsLinks::desktopUrlOpener())
    , m_timeout(timeout)
{
}

UpdateCheck::~UpdateCheck()
{
    // Ending the lifetime lets a suspended performUpdateCheck see alive.ended() after its await
    // and stop there.
    m_lifetime.end();
}

void UpdateCheck::checkForUpdates(bool silent)
{
    // While a check runs, further requests are dropped rather than queued.
    if (m_isCheckingUpdates)
        return;
    setChecking(true);
    if (!silent)
        setStatusMessage(qtTrId("update.checking"));
    performUpdateCheck(silent);
}

void UpdateCheck::openDownloadPage()
{
    // Whether a browser opened is not reported: the button stays as it is.
    (void)m_openUrl(m_availableUpdateURL.isEmpty() ? m_site.downloadPageURL : m_availableUpdateURL);
}

QCoro::Task<> UpdateCheck::performUpdateCheck(bool silent)
{
    // The watch must be taken before the await, because `this` may be destroyed while the
    // coroutine is suspended.
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::optional<UpdateManifest> manifest = co_await fetchManifest();
    if (alive.ended())
        co_return;

    if (!manifest) {
        // The update found earlier, if any, stays.
        if (!silent)
            setStatusMessage(qtTrId("update.failed"));
    } else if (const QString current = m_currentVersion(); isVersion(manifest->version, current)) {
        // A newer version also sets its status message even for a silent check, so the user sees
        // it.
        setAvailableUpdate(manifest->version, downloadURL(*manifest));
        setStatusMessage(qtTrId("update.available").arg(manifest->version));
    } else {
        // When no version is newer, any update found earlier is cleared.
        setAvailableUpdate(QString(), QUrl());
        if (!silent)
            setStatusMessage(qtTrId("update.upToDate").arg(current));
    }
    // Every path that gets past the lifetime check clears the checking state here.
    setChecking(false);
}

QCoro::Task<std::optional<UpdateManifest>> UpdateCheck::fetchManifest()
{
    // A site address that makes no request is a failed check, never one that
    // stays "checking" on screen.
    if (!m_site.manifestURL.isValid() || m_site.manifestURL.isRelative())
        co_return std::nullopt;
    HttpRequest request;
    request.method = "GET";
    request.url = m_site.manifestURL;
    request.headers = {{QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")}};
    request.timeout = m_timeout;
    // The body is used only when a response arrived and its status counts as a success.
    const HttpResult result = co_await m_http.send(std::move(request));
    if (!result || !result->isSuccess())
        co_return std::nullopt;
    co_return UpdateManifest::parse(result->body, m_site.manifestMember);
}

QUrl UpdateCheck::downloadURL(const UpdateManifest& manifest) const
{
    // When the manifest names no address, the build's default download address is used.
    if (!manifest.downloadText)
        return m_site.defaultDownloadURL;
    // The manifest comes over the network: only a secure web address is opened
    // for it; anything else leaves the download page to the button.
    const QUrl url(*manifest.downloadText, QUrl::StrictMode);
    // An empty address makes openDownloadPage fall back to the download page.
    return isHttpsAddress(url) ? url : QUrl();
}

void UpdateCheck::setChecking(bool checking)
{
    // Each setter emits its signal only when the value actually changes.
    if (m_isCheckingUpdates == checking)
        return;
    m_isCheckingUpdates = checking;
    emit isCheckingUpdatesChanged();
}

void UpdateCheck::setAvailableUpdate(const QString& version, const QUrl& url)
{
    if (m_availableUpdateVersion != version) {
        m_availableUpdateVersion = version;
        emit availableUpdateVersionChanged();
    }
    if (m_availableUpdateURL != url) {
        m_availableUpdateURL = url;
        emit availableUpdateURLChanged();
    }
}

void UpdateCheck::setStatusMessage(const QString& message)
{
    if (m_updateStatusMessage == message)
        return;
    m_updateStatusMessage = message;
    emit updateStatusMessageChanged();
}

} // namespace corvandle::integration
