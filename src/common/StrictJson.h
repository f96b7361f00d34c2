#pragma once

// Strict JSON reading and writing for every stored form and wire body whose
// values must be exactly what they claim (the library file, the stored session,
// the Corvandle API's replies).
//
// Qt's JSON classes coerce silently: a number read as a string gives "", a
// missing key reads as a default, NaN and infinity are written as null, and
// QUuid / QDateTime parsers accept braces, trailing text, fractions and
// zone-less times. Every read here checks the JSON type and the exact text
// form, and every write refuses what could not be read back.
//
// Readers and writers keep the first error and turn every later call into a
// no-op, so a type's decoder reads its fields one after the other and checks
// once at the end.

#include "common/Expected.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvandle {

// A decoding or encoding failure: where it happened (a JSON path such as
// "[2].liveNotes[0].createdAt") and what was wrong. Diagnostic text, never shown to users.
struct JsonError {
    enum class Kind {
        Missing, // a required value is absent or null
        Invalid, // not JSON, a value of the wrong type or text form, a value that cannot be written
    };
    QString path;
    QString message;
    Kind kind = Kind::Invalid;

    QString describe() const { return path.isEmpty() ? message : path + QStringLiteral(": ") + message; }
    friend bool operator==(const JsonError&, const JsonError&) = default;
};

// Canonical 8-4-4-4-12 hexadecimal text in either case; nothing else (no braces, no trailing text).
std::optional<QUuid> parseUuidText(QStringView text);
// Upper-case hyphenated text, the form every file and peer receives.
QString uuidText(const QUuid& id);

// "YYYY-MM-DDTHH:MM:SSZ" exactly: UTC, whole seconds, no fraction, no offset.
std::optional<QDateTime> parseInternetDate(QStringView text);
// The same form; a fraction of a second is dropped. Nothing for an invalid date or a
// year outside 0000-9999, which the reader could not take back.
std::optional<QString> internetDateText(const QDateTime& date);

class JsonObjectReader {
public:
    // Fails at once (and stays failed) when value is not a JSON object.
    JsonObjectReader(const QJsonValue& value, QString path);

    bool ok() const { return !m_error.has_value(); }
    const JsonError& error() const { return *m_error; }

    // True when the key is present with a value other than null.
    bool has(const QString& key) const;
    // True when the key is present, whatever its value (null included).
    bool contains(const QString& key) const { return m_object.contains(key); }

    // Required keys: missing, null or of the wrong type is an error.
    QString string(const QString& key);
    double number(const QString& key);
    bool boolean(const QString& key);
    QUuid uuid(const QString& key);
    QDateTime date(const QString& key);
    QJsonObject object(const QString& key);

    // Optional keys: absent or null read as nothing; a value of the wrong type is an error.
    std::optional<QString> optionalString(const QString& key);

    // A required value decoded by T::read(JsonObjectReader&).
    template <class T>
    T nested(const QString& key);
    // The same for an optional key: absent or null read as nothing.
    template <class T>
    std::optional<T> optionalNested(const QString& key);
    // A required array whose elements are decoded by T::read(JsonObjectReader&).
    template <class T>
    QList<T> list(const QString& key);

    void fail(const QString& key, const QString& message, JsonError::Kind kind = JsonError::Kind::Invalid);
    void failHere(const QString& message);
    QString pathOf(const QString& key) const;

private:
    std::optional<QJsonValue> required(const QString& key, const char* expected, bool (QJsonValue::*check)() const);
    template <class T, class Parser>
    T parsedString(const QString& key, Parser parse, const char* form);

    QJsonObject m_object;
    QString m_path;
    std::optional<JsonError> m_error;
};

class JsonObjectWriter {
public:
    explicit JsonObjectWriter(QString path = {});

    bool ok() const { return !m_error.has_value(); }
    const JsonError& error() const { return *m_error; }
    const QJsonObject& object() const { return m_object; }

    void string(const QString& key, const QString& value);
    void optionalString(const QString& key, const std::optional<QString>& value);
    // A non-finite number is an error: Qt would write it as null, which no reader accepts.
    void number(const QString& key, double value);
    void boolean(const QString& key, bool value);
    void uuid(const QString& key, const QUuid& value);
    void date(const QString& key, const QDateTime& value);
    void object(const QString& key, const QJsonObject& value);

    // A value written by value.write(JsonObjectWriter&).
    template <class T>
    void nested(const QString& key, const T& value);
    template <class T>
    void list(const QString& key, const QList<T>& values);

    void fail(const QString& key, const QString& message);

private:
    QJsonObject m_object;
    QString m_path;
    std::optional<JsonError> m_error;
};

// The JSON text's top-level value: an object or an array.
Expected<QJsonValue, JsonError> parseJson(const QByteArray& text);

// Decodes one value of a type that has static T read(JsonObjectReader&).
template <class T>
Expected<T, JsonError> decodeJson(const QJsonValue& value, const QString& path = {})
{
    JsonObjectReader reader(value, path);
    T decoded = T::read(reader);
    if (!reader.ok())
        return unexpected(reader.error());
    return decoded;
}

// Parses the text and decodes its top-level object as T.
template <class T>
Expected<T, JsonError> decodeJsonText(const QByteArray& text)
{
    auto value = parseJson(text);
    if (!value)
        return unexpected(value.error());
    return decodeJson<T>(value.value());
}

// Encodes one value of a type that has void write(JsonObjectWriter&) const.
template <class T>
Expected<QJsonObject, JsonError> encodeJson(const T& value, const QString& path = {})
{
    JsonObjectWriter writer(path);
    value.write(writer);
    if (!writer.ok())
        return unexpected(writer.error());
    return writer.object();
}

template <class T>
T JsonObjectReader::nested(const QString& key)
{
    if (!ok())
        return T{};
    if (!has(key)) {
        fail(key, QStringLiteral("required key is missing"), JsonError::Kind::Missing);
        return T{};
    }
    auto decoded = decodeJson<T>(m_object.value(key), pathOf(key));
    if (!decoded) {
        m_error = decoded.error();
        return T{};
    }
    return std::move(decoded).value();
}

template <class T>
std::optional<T> JsonObjectReader::optionalNested(const QString& key)
{
    if (!ok() || !has(key))
        return std::nullopt;
    auto decoded = decodeJson<T>(m_object.value(key), pathOf(key));
    if (!decoded) {
        m_error = decoded.error();
        return std::nullopt;
    }
    return std::move(decoded).value();
}

template <class T>
QList<T> JsonObjectReader::list(const QString& key)
{
    auto array = required(key, "an array", &QJsonValue::isArray);
    if (!array)
        return {};
    QList<T> values;
    const QJsonArray elements = array->toArray();
    values.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        auto decoded = decodeJson<T>(elements.at(i), pathOf(key) + QStringLiteral("[%1]").arg(i));
        if (!decoded) {
            m_error = decoded.error();
            return {};
        }
        values.append(std::move(decoded).value());
    }
    return values;
}

template <class T>
void JsonObjectWriter::nested(const QString& key, const T& value)
{
    if (!ok())
        return;
    auto encoded = encodeJson(value, m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key);
    if (!encoded) {
        m_error = encoded.error();
        return;
    }
    m_object.insert(key, encoded.value());
}

template <class T>
void JsonObjectWriter::list(const QString& key, const QList<T>& values)
{
    if (!ok())
        return;
    const QString base = m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
    QJsonArray array;
    for (qsizetype i = 0; i < values.size(); ++i) {
        auto encoded = encodeJson(values.at(i), base + QStringLiteral("[%1]").arg(i));
        if (!encoded) {
            m_error = encoded.error();
            return;
        }
        array.append(encoded.value());
    }
    m_object.insert(key, array);
}

} // namespace corvandle
