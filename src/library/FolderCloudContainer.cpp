/*
 * Keeps a cloud database as JSON record files and copied asset files under one folder. Each
 * FolderCloudDatabase coroutine copies its folder path into a Store, runs one Store call on Qt's
 * thread pool and returns that call's result. Store::modify checks every record before writing any
 * of them. Store::write then copies the assets under fresh names, serializes the record, and
 * either replaces the file atomically (allKeys) or creates it exclusively (every other policy).
 * FolderCloudContainer builds the database folder from the root and container identifier, and it
 * reports the account as available only when that root is usable.
 */
#include "library/FolderCloudContainer.h"

#include "common/ApplicationFolders.h"
#include "common/StrictJson.h"
#include "library/AtomicFiles.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include <unistd.h>

namespace corvandle::library {

namespace {

using Policy = CloudDatabase::SavePolicy;

// Subfolder names under a zone's folder. recordsFolder and assetFolder join them to zonePath.
const QString kRecordsFolder = QStringLiteral("records");
const QString kAssetsFolder = QStringLiteral("assets");

// These helpers all give internalError with a fixed text, so no folder path reaches the error.
CloudError writeError()
{
    return CloudError::internal(QStringLiteral("The cloud library folder could not be written."));
}

CloudError readError()
{
    return CloudError::internal(QStringLiteral("A record of the cloud library could not be read."));
}

CloudError noFolderError()
{
    return CloudError::internal(QStringLiteral("No cloud library folder is set."));
}

CloudError emptyNameError()
{
    return CloudError::internal(QStringLiteral("A record or zone name of the cloud library is empty."));
}

// One file name per record, zone or owner name, whatever characters it holds; "." and
// ".." are spelt out too, so no name can step out of its folder.
QString encodedName(const QString& name)
{
    // toPercentEncoding leaves '.' unencoded, so these two names are spelt out by hand. For
    // example, ".." becomes "%2E%2E", a file name with no special meaning.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString(name).replace(QLatin1Char('.'), QStringLiteral("%2E"));
    // Every character outside letters, digits and "-._~" is percent-encoded. So "a/b" becomes
    // "a%2Fb", one file name and not a subfolder.
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

std::filesystem::path fsPath(const QString& path)
{
    // Converts to the filesystem's 8-bit encoding, which the std::filesystem helpers of
    // AtomicFiles take.
    return QFile::encodeName(path).toStdString();
}

bool makePrivateFolder(const QString& path)
{
    // Only success or failure is kept. Callers turn a failure into writeError.
    return createPrivateFolders(fsPath(path)).hasValue();
}

bool isPlainFileName(const QString& name)
{
    // Checks asset names read back from a record file. A name such as "../x" or "a/b" is rejected,
    // so a stored asset can only name a file directly inside its record's asset folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// --- Record files ---------------------------------------------------------------
//
// {"recordType": "...", "recordName": "...", "fields": {<key>: <value>}, "encryptedValues": {<key>: <value>}}
// with each value one of {"bytes": "<base64>"}, {"date": <ms since 1970 UTC>}, {"string": "..."},
// {"number": <number>} and, among the fields only, {"asset": "<file name in the record's asset folder>"}.

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the braced list of lambdas below deduce Overloaded's base classes.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Turns one value into an object with a single key that names its type. Returns nullopt when the
// writer records a failure, for example for an invalid date, whose millisecond count would mean
// nothing.
template <class Value>
std::optional<QJsonObject> valueJson(const Value& value)
{
    JsonObjectWriter writer;
    std::visit(Overloaded{
                   [&](const QByteArray& bytes) {
                       writer.string(QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64()));
                   },
                   [&](const QDateTime& date) {
                       if (!date.isValid())
                           writer.fail(QStringLiteral("date"), QStringLiteral("invalid date"));
                       else
                           writer.number(QStringLiteral("date"), static_cast<double>(date.toMSecsSinceEpoch()));
                   },
                   [&](const QString& text) { writer.string(QStringLiteral("string"), text); },
                   [&](double number) { writer.number(QStringLiteral("number"), number); },
                   [&](const CloudAsset& asset) {
                       // Only the file name is stored. On saving, write has already pointed every
                       // asset at its copy in the record's asset folder, and valueFromJson
                       // rebuilds the full path from that folder.
                       writer.string(QStringLiteral("asset"), QFileInfo(asset.filePath).fileName());
                   },
               },
               value);
    if (!writer.ok())
        return std::nullopt;
    return writer.object();
}

// The keys are tried in the order bytes, date, string, number and asset, and the first one present
// decides the value. An object with none of them, or a value that fails its own check, gives
// nullopt, and recordFromFileBytes then rejects the whole record.
template <class Value>
std::optional<Value> valueFromJson(const QJsonValue& json, const QString& assetFolder)
{
    JsonObjectReader reader(json, {});
    std::optional<Value> value;
    if (reader.has(QStringLiteral("bytes"))) {
        // Malformed base64 leaves value empty, so the record counts as unreadable instead of
        // carrying garbled bytes.
        const auto decoded = QByteArray::fromBase64Encoding(reader.string(QStringLiteral("bytes")).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            value = decoded.decoded;
    } else if (reader.has(QStringLiteral("date"))) {
        const double ms = reader.number(QStringLiteral("date"));
        // The date must be a whole number of milliseconds under 1e15 in magnitude, about 31,700
        // years either side of 1970, so the cast to qint64 stays in range. For example, 1.5 is
        // refused because floor(1.5) is not 1.5.
        if (reader.ok() && std::floor(ms) == ms && std::abs(ms) < 1e15)
            value = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
    } else if (reader.has(QStringLiteral("string"))) {
        value = reader.string(QStringLiteral("string"));
    } else if (reader.has(QStringLiteral("number"))) {
        value = reader.number(QStringLiteral("number"));
    } else if constexpr (std::is_same_v<Value, CloudValue>) {
        if (reader.has(QStringLiteral("asset"))) {
            const QString name = reader.string(QStringLiteral("asset"));
            if (isPlainFileName(name))
                value = CloudAsset{assetFolder + QLatin1Char('/') + name};
        }
    }
    // A failure the reader recorded rejects the value even when one was set above.
    if (!reader.ok())
        return std::nullopt;
    return value;
}

// A single value that cannot be written fails the whole file, so no record is ever stored with a
// field missing.
std::optional<QByteArray> recordFileBytes(const CloudRecord& record)
{
    QJsonObject fields;
    for (auto it = record.values().cbegin(); it != record.values().cend(); ++it) {
        const auto json = valueJson(it.value());
        if (!json)
            return std::nullopt;
        fields.insert(it.key(), *json);
    }
    QJsonObject encrypted;
    for (auto it = record.encryptedValues().cbegin(); it != record.encryptedValues().cend(); ++it) {
        const auto json = valueJson(it.value());
        if (!json)
            return std::nullopt;
        encrypted.insert(it.key(), *json);
    }
    // The zone is not written into the file. It follows from the file's folder, and reading takes
    // it from the caller's id.
    const QJsonObject file{
        {QStringLiteral("recordType"), record.recordType()},
        {QStringLiteral("recordName"), record.recordID().recordName},
        {QStringLiteral("fields"), fields},
        {QStringLiteral("encryptedValues"), encrypted},
    };
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

// The recordName check rejects a file whose contents do not match the encoded name it was found
// under. The record type is taken as it stands.
std::optional<CloudRecord> recordFromFileBytes(const QByteArray& bytes, const CloudRecordID& id,
                                               const QString& assetFolder)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::nullopt;
    JsonObjectReader reader(document.object(), {});
    // A top-level JSON array parses without error. This line makes the reader reject it.
    if (!document.isObject())
        reader.failHere(QStringLiteral("not an object"));
    const QString recordType = reader.string(QStringLiteral("recordType"));
    const QString recordName = reader.string(QStringLiteral("recordName"));
    const QJsonObject fields = reader.object(QStringLiteral("fields"));
    const QJsonObject encrypted = reader.object(QStringLiteral("encryptedValues"));
    if (!reader.ok() || recordName != id.recordName)
        return std::nullopt;

    CloudRecord record(recordType, id);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        auto value = valueFromJson<CloudValue>(it.value(), assetFolder);
        if (!value)
            return std::nullopt;
        record.setValue(it.key(), std::move(*value));
    }
    for (auto it = encrypted.constBegin(); it != encrypted.constEnd(); ++it) {
        auto value = valueFromJson<CloudEncryptedValue>(it.value(), assetFolder);
        if (!value)
            return std::nullopt;
        record.setEncryptedValue(it.key(), std::move(*value));
    }
    return record;
}

// Looks at plain fields only, since encrypted values cannot hold assets.
QStringList assetPaths(const CloudRecord& record)
{
    QStringList paths;
    for (const CloudValue& value : record.values()) {
        if (const auto* asset = std::get_if<CloudAsset>(&value))
            paths.append(asset->filePath);
    }
    return paths;
}

// --- The store: plain file work, run on a worker thread -----------------------------

class Store {
public:
    // Holds nothing but the folder path. Each worker lambda gets its own copy, so no state is
    // shared with the database object.
    explicit Store(QString folder) : m_folder(std::move(folder)) {}

    // Checks run in this order: names, then zone, then the file. An unsaved non-default zone
    // therefore gives zoneNotFound before any record lookup.
    Expected<CloudRecord, CloudError> fetch(const CloudRecordID& id) const
    {
        if (auto checked = checkRecordID(id); !checked)
            return unexpected(checked.error());
        if (!zoneExists(id.zoneID))
            return unexpected(CloudError::make(CloudError::zoneNotFound));
        return read(id);
    }

    // Runs in two passes, so all refusals are known before anything is written. For example, take
    // three records where the second names a missing asset and atomically is true. The results are
    // batchRequestFailed, assetFileNotFound and batchRequestFailed, and nothing is written.
    // Without atomically, the first and third are written. Results follow the input order, and an
    // empty list gives empty results.
    Expected<CloudRecordSaveResults, CloudError> modify(const QList<CloudRecord>& records, Policy policy,
                                                        bool atomically) const
    {
        if (m_folder.isEmpty())
            return unexpected(noFolderError());
        QList<std::optional<CloudError>> refused;
        bool anyRefused = false;
        for (const CloudRecord& record : records) {
            refused.append(check(record, policy));
            anyRefused = anyRefused || refused.last().has_value();
        }

        CloudRecordSaveResults results;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const CloudRecordID& id = records[i].recordID();
            if (refused[i])
                results.append({id, unexpected(*refused[i])});
            else if (atomically && anyRefused)
                results.append({id, unexpected(CloudError::make(CloudError::batchRequestFailed))});
            else
                results.append({id, write(records[i], policy)});
        }
        return results;
    }

    // Stops at the first bad zone. The folders of zones before it stay created.
    Expected<void, CloudError> saveZones(const QList<CloudZoneID>& zones) const
    {
        if (m_folder.isEmpty())
            return unexpected(noFolderError());
        for (const CloudZoneID& zone : zones) {
            if (zone.zoneName.isEmpty() || zone.ownerName.isEmpty())
                return unexpected(emptyNameError());
            if (!makePrivateFolder(zonePath(zone)))
                return unexpected(writeError());
        }
        return {};
    }

private:
    // Example: folder "/r/c/private" with the default zone gives
    // "/r/c/private/__defaultOwner__/_defaultZone". Underscores are not encoded.
    QString zonePath(const CloudZoneID& zone) const
    {
        return m_folder + QLatin1Char('/') + encodedName(zone.ownerName) + QLatin1Char('/')
            + encodedName(zone.zoneName);
    }
    QString recordsFolder(const CloudRecordID& id) const { return zonePath(id.zoneID) + QLatin1Char('/') + kRecordsFolder; }
    QString recordPath(const CloudRecordID& id) const
    {
        return recordsFolder(id) + QLatin1Char('/') + encodedName(id.recordName) + QStringLiteral(".json");
    }
    QString assetFolder(const CloudRecordID& id) const
    {
        return zonePath(id.zoneID) + QLatin1Char('/') + kAssetsFolder + QLatin1Char('/') + encodedName(id.recordName);
    }

    // The default zone always exists; others once saved.
    bool zoneExists(const CloudZoneID& zone) const
    {
        // Both names are compared. A zone named like the default one but with another owner needs
        // its folder.
        return zone == CloudZoneID::defaultZone() || QFileInfo(zonePath(zone)).isDir();
    }

    Expected<void, CloudError> checkRecordID(const CloudRecordID& id) const
    {
        // An empty folder means no root was configured, so every call fails here before any path
        // is built.
        if (m_folder.isEmpty())
            return unexpected(noFolderError());
        if (id.recordName.isEmpty() || id.zoneID.zoneName.isEmpty() || id.zoneID.ownerName.isEmpty())
            return unexpected(emptyNameError());
        return {};
    }

    // A missing file gives unknownItem. A file that exists but cannot be opened or parsed gives
    // readError.
    Expected<CloudRecord, CloudError> read(const CloudRecordID& id) const
    {
        QFile file(recordPath(id));
        if (!file.exists())
            return unexpected(CloudError::make(CloudError::unknownItem));
        if (!file.open(QIODevice::ReadOnly))
            return unexpected(readError());
        auto record = recordFromFileBytes(file.readAll(), id, assetFolder(id));
        if (!record)
            return unexpected(readError());
        return std::move(*record);
    }

    static CloudError changedError(CloudRecord stored)
    {
        CloudError error = CloudError::make(CloudError::serverRecordChanged);
        // Attaches the stored record, so the caller receives what the database holds alongside the
        // refusal.
        error.serverRecord = std::make_shared<const CloudRecord>(std::move(stored));
        return error;
    }

    // What refuses a record before anything is written.
    std::optional<CloudError> check(const CloudRecord& record, Policy policy) const
    {
        const CloudRecordID& id = record.recordID();
        if (auto checked = checkRecordID(id); !checked)
            return checked.error();
        if (!zoneExists(id.zoneID))
            return CloudError::make(CloudError::zoneNotFound);
        for (const QString& path : assetPaths(record)) {
            if (!QFileInfo(path).isFile())
                return CloudError::make(CloudError::assetFileNotFound);
        }
        if (policy == Policy::ifServerRecordUnchanged && QFileInfo::exists(recordPath(id))) {
            auto stored = read(id);
            if (!stored)
                return stored.error();
            return changedError(std::move(stored).value());
        }
        return std::nullopt;
    }

    // Copies the file into the folder under a new name; the copy appears whole or not at all.
    static Expected<QString, CloudError> copyAsset(const QString& source, const QString& folder)
    {
        const QString target = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto copied = copyFile(fsPath(source), fsPath(target));
        if (copied)
            return target;
        // ENOENT can also come from the target side. It is reported as assetFileNotFound only when
        // the source really is gone, for example removed between check and write.
        if (copied.error() == std::errc::no_such_file_or_directory && !QFileInfo::exists(source))
            return unexpected(CloudError::make(CloudError::assetFileNotFound));
        return unexpected(CloudError::internal(QStringLiteral("The file could not be copied into the cloud library.")));
    }

    // Copies every asset before the record file is written, so a reader never meets a record that
    // names an asset not yet copied. Every failure on the way removes the copies made so far.
    Expected<CloudRecord, CloudError> write(const CloudRecord& record, Policy policy) const
    {
        const CloudRecordID& id = record.recordID();
        if (!makePrivateFolder(recordsFolder(id)))
            return unexpected(writeError());

        // The stored form: the same values, assets naming their copies in the database.
        CloudRecord stored(record.recordType(), id);
        QStringList copies;
        const auto discardCopies = [&copies] {
            for (const QString& path : copies)
                QFile::remove(path);
        };
        for (auto it = record.values().cbegin(); it != record.values().cend(); ++it) {
            const auto* asset = std::get_if<CloudAsset>(&it.value());
            if (!asset) {
                stored.setValue(it.key(), it.value());
                continue;
            }
            if (!makePrivateFolder(assetFolder(id))) {
                discardCopies();
                return unexpected(writeError());
            }
            auto copy = copyAsset(asset->filePath, assetFolder(id));
            if (!copy) {
                discardCopies();
                return unexpected(copy.error());
            }
            copies.append(copy.value());
            stored.setValue(it.key(), CloudAsset{copy.value()});
        }
        for (auto it = record.encryptedValues().cbegin(); it != record.encryptedValues().cend(); ++it)
            stored.setEncryptedValue(it.key(), it.value());

        // Serializing can still fail here, for example on a number JSON cannot hold. The copies
        // are removed then as well.
        const auto bytes = recordFileBytes(stored);
        if (!bytes) {
            discardCopies();
            return unexpected(CloudError::internal(QStringLiteral("A value of the record cannot be stored in the cloud library.")));
        }
        const QString target = recordPath(id);
        if (policy == Policy::allKeys) {
            // The assets of the record replaced here go once the new one is in place. Of two
            // savers, each removes only what the record it replaced held, so an asset that
            // the stored record names is never removed.
            const auto previous = read(id);
            if (!replaceFileAtomically(fsPath(target), *bytes)) {
                discardCopies();
                return unexpected(writeError());
            }
            if (previous) {
                for (const QString& path : assetPaths(previous.value()))
                    QFile::remove(path);
            }
            return stored;
        }

        // This path covers every policy except allKeys. The file appears complete or not at all.
        const auto created = createFileExclusively(fsPath(target), *bytes);
        if (!created) {
            discardCopies();
            // Only an existing name means that another saver won the race. Any other error is a
            // write failure.
            if (created.error() != std::errc::file_exists)
                return unexpected(writeError());
            // The winner's record is returned as serverRecordChanged, just as check would have
            // reported it had that record already been there.
            auto winner = read(id);
            if (!winner)
                return unexpected(winner.error());
            return unexpected(changedError(std::move(winner).value()));
        }
        return stored;
    }

    QString m_folder;
};

} // namespace

// --- FolderCloudDatabase ---------------------------------------------------------------
//
// The coroutines below copy what the work needs before their one suspension and touch
// nothing of `this` after it, so the database may go while the work runs. The work is
// started outside the co_await expression: GCC 12 destroys a lambda temporary of such
// an expression twice.

FolderCloudDatabase::FolderCloudDatabase(QString folder) : m_folder(std::move(folder)) {}

// Store and recordID are captured by value, and the result passes through unchanged.
QCoro::Task<Expected<CloudRecord, CloudError>> FolderCloudDatabase::fetchRecord(CloudRecordID recordID)
{
    QFuture<Expected<CloudRecord, CloudError>> work =
        QtConcurrent::run([store = Store(m_folder), recordID] { return store.fetch(recordID); });
    co_return co_await work;
}

QCoro::Task<Expected<CloudRecordSaveResults, CloudError>>
FolderCloudDatabase::modifyRecords(QList<CloudRecord> recordsToSave, SavePolicy savePolicy, bool atomically)
{
    // The records are copied into the lambda, so the caller's list may change while the work runs.
    QFuture<Expected<CloudRecordSaveResults, CloudError>> work =
        QtConcurrent::run([store = Store(m_folder), recordsToSave, savePolicy, atomically] {
            return store.modify(recordsToSave, savePolicy, atomically);
        });
    co_return co_await work;
}

QCoro::Task<Expected<void, CloudError>> FolderCloudDatabase::modifyRecordZones(QList<CloudZoneID> zonesToSave)
{
    // Captures a copy of the zone list, so the work does not depend on the caller's list while it
    // runs.
    QFuture<Expected<void, CloudError>> work =
        QtConcurrent::run([store = Store(m_folder), zonesToSave] { return store.saveZones(zonesToSave); });
    co_return co_await work;
}

// --- FolderCloudContainer --------------------------------------------------------------

const QString FolderCloudContainer::kRootSettingsKey = QStringLiteral("corvandle.mac.cloudStandInRoot");

namespace {

// Returns empty unless the identifier is non-empty and the root is an absolute path. For example,
// "/home/u/Lib/../Lib/" becomes "/home/u/Lib".
QString configuredRoot(const QString& containerIdentifier, const QString& rootFolder)
{
    if (containerIdentifier.isEmpty() || rootFolder.isEmpty() || !QDir::isAbsolutePath(rootFolder))
        return {};
    return QDir::cleanPath(rootFolder);
}

// The root folder exists or was made, and this user may create files in it.
bool usableRoot(const QString& root)
{
    const std::filesystem::path path = fsPath(root);
    // A folder the user chose keeps its mode; only one made here is private.
    if (!QFileInfo(root).isDir() && !createPrivateFolders(path).hasValue())
        return false;
    // Creating entries in a folder needs both write and search permission on it. access checks
    // them for the process's real user.
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

} // namespace

// m_privateDatabase is initialised after m_root because of the order the members are declared in.
// For example, root "/d" and identifier "app.lib" give "/d/app.lib/private". With no usable
// configuration the folder is empty, and every database call fails with noFolderError.
FolderCloudContainer::FolderCloudContainer(const QString& containerIdentifier, const QString& rootFolder)
    : m_givenRoot(rootFolder)
    , m_root(configuredRoot(containerIdentifier, rootFolder))
    , m_privateDatabase(m_root.isEmpty() ? QString()
                                         : m_root + QLatin1Char('/') + encodedName(containerIdentifier)
                                               + QStringLiteral("/private"))
{
}

QString FolderCloudContainer::defaultRootFolder()
{
    return QString::fromStdString((applicationDataFolder() / "PersonalLibrary").string());
}

std::shared_ptr<CloudContainer> FolderCloudContainer::fromSettings(const QString& containerIdentifier)
{
    // The setting is not checked here. A relative path makes m_root empty, and accountStatus then
    // reports noAccount.
    const QString chosen = QSettings().value(kRootSettingsKey).toString();
    const QString root = chosen.isEmpty() ? defaultRootFolder() : chosen;
    return std::make_shared<FolderCloudContainer>(containerIdentifier, root);
}

// Never returns a CloudError. An empty root answers at once, without touching the thread pool.
QCoro::Task<Expected<CloudAccountStatus, CloudError>> FolderCloudContainer::accountStatus()
{
    if (m_root.isEmpty())
        co_return CloudAccountStatus::noAccount;
    // usableRoot may create the root folder, so this call can change the disk.
    QFuture<bool> work = QtConcurrent::run(usableRoot, m_root);
    const bool usable = co_await work;
    co_return usable ? CloudAccountStatus::available : CloudAccountStatus::noAccount;
}

} // namespace corvandle::library
