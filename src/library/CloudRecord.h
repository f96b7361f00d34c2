#pragma once

// Values of the cloud database that the personal cloud library lives in: zone and
// record ids, records with their plain and encrypted fields, and the database's
// errors. Plain values, copied freely, any thread.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvandle::library {

struct CloudZoneID {
    // The owner name that stands for the signed-in user of the database.
    static const QString kCurrentUserDefaultName;
    // The zone every private database has from the start.
    static const QString kDefaultZoneName;

    QString zoneName;
    QString ownerName = kCurrentUserDefaultName;

    static CloudZoneID defaultZone() { return {kDefaultZoneName, kCurrentUserDefaultName}; }
    friend bool operator==(const CloudZoneID&, const CloudZoneID&) = default;
};

struct CloudRecordID {
    QString recordName;
    CloudZoneID zoneID = CloudZoneID::defaultZone();

    friend bool operator==(const CloudRecordID&, const CloudRecordID&) = default;
};

// A file attached to a record. When saving, the file at filePath is copied into the
// database at save time; a fetched record's asset names the database's own copy.
struct CloudAsset {
    QString filePath;
    friend bool operator==(const CloudAsset&, const CloudAsset&) = default;
};

// A number also carries booleans (1 and 0), as the phone app reads them.
using CloudEncryptedValue = std::variant<QByteArray, QDateTime, QString, double>;
using CloudValue = std::variant<QByteArray, QDateTime, QString, double, CloudAsset>;

class CloudRecord {
public:
    CloudRecord(QString recordType, CloudRecordID recordID)
        : m_recordType(std::move(recordType)), m_recordID(std::move(recordID))
    {
    }

    const QString& recordType() const { return m_recordType; }
    const CloudRecordID& recordID() const { return m_recordID; }

    void setValue(const QString& key, CloudValue value) { m_values.insert(key, std::move(value)); }
    std::optional<CloudValue> value(const QString& key) const;
    const QMap<QString, CloudValue>& values() const { return m_values; }

    // Values the database keeps encrypted, apart from the plain fields; no assets.
    void setEncryptedValue(const QString& key, CloudEncryptedValue value) { m_encrypted.insert(key, std::move(value)); }
    std::optional<CloudEncryptedValue> encryptedValue(const QString& key) const;
    const QMap<QString, CloudEncryptedValue>& encryptedValues() const { return m_encrypted; }

    // The encrypted value of the key when it holds a string.
    std::optional<QString> encryptedString(const QString& key) const;

    friend bool operator==(const CloudRecord&, const CloudRecord&) = default;

private:
    QString m_recordType;
    CloudRecordID m_recordID;
    QMap<QString, CloudValue> m_values;
    QMap<QString, CloudEncryptedValue> m_encrypted;
};

struct CloudError {
    // The codes the library uses; their numbers are the cloud service's own.
    enum Code : int {
        internalError = 1,
        unknownItem = 11,
        serverRecordChanged = 14,
        assetFileNotFound = 16,
        batchRequestFailed = 22,
        zoneNotFound = 26,
    };
    static const QString kDomain;

    int code = internalError;
    // Becomes the recording's sync error text: fixed, never a path of the machine.
    QString description;
    // For serverRecordChanged: the record the database holds.
    std::shared_ptr<const CloudRecord> serverRecord;

    static CloudError make(Code code);
    static CloudError internal(QString description);
};

} // namespace corvandle::library
