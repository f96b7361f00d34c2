/*
 * Defines the shared constants and out-of-line members of the cloud value types. CloudRecord keeps
 * plain fields and encrypted fields in two separate maps, and its lookups return copies or
 * nullopt. CloudError::make maps each known code to a fixed text.
 */
#include "library/CloudRecord.h"

namespace corvandle::library {

const QString CloudZoneID::kCurrentUserDefaultName = QStringLiteral("__defaultOwner__");
const QString CloudZoneID::kDefaultZoneName = QStringLiteral("_defaultZone");
const QString CloudError::kDomain = QStringLiteral("CorvandleCloudDatabase");

// Returns a copy of the stored variant. A missing key gives nullopt rather than a default value.
std::optional<CloudValue> CloudRecord::value(const QString& key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<CloudEncryptedValue> CloudRecord::encryptedValue(const QString& key) const
{
    const auto found = m_encrypted.constFind(key);
    if (found == m_encrypted.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> CloudRecord::encryptedString(const QString& key) const
{
    const auto value = encryptedValue(key);
    if (!value)
        return std::nullopt;
    // A key that holds bytes, a date or a number gives nullopt, just as a missing key does.
    if (const QString* text = std::get_if<QString>(&*value))
        return *text;
    return std::nullopt;
}

// Each description is a fixed sentence, and serverRecord stays empty. Only the changed-record path
// fills it in later.
CloudError CloudError::make(Code code)
{
    switch (code) {
    case internalError:
        return {code, QStringLiteral("The cloud library had an internal error."), {}};
    case unknownItem:
        return {code, QStringLiteral("The record was not found in the cloud library."), {}};
    case serverRecordChanged:
        return {code, QStringLiteral("The record was changed in the cloud library in the meantime."), {}};
    case assetFileNotFound:
        return {code, QStringLiteral("The file to attach to the cloud record was not found."), {}};
    case batchRequestFailed:
        return {code, QStringLiteral("The cloud library saved nothing because another record of the request failed."), {}};
    case zoneNotFound:
        return {code, QStringLiteral("The zone was not found in the cloud library."), {}};
    }
    // Reached only for an int cast to Code that matches none of the cases. Such a value is
    // reported as internalError.
    return {internalError, QStringLiteral("The cloud library had an internal error."), {}};
}

CloudError CloudError::internal(QString description)
{
    return {internalError, std::move(description), {}};
}

} // namespace corvandle::library
