/*
 * Parses and writes JSON with strict field checks. parseJson yields the top-level value,
 * JsonObjectReader pulls typed fields out of one object, and JsonObjectWriter builds one. Both
 * keep only their first error, with a dotted path to the field, and turn every later call into a
 * no-op that returns an empty value. A caller can therefore read or write all fields and check
 * ok() once at the end. UUIDs and dates have fixed text forms, which are checked on reading and
 * produced on writing.
 */
#include "common/StrictJson.h"

#include <QJsonDocument>

#include <cmath>

namespace corvandle {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a fixed-width run of ASCII digits; -1 when any character is not a digit.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    // Callers check the length first, so from + count stays inside the text; "2025" read from 0
    // with count 4 gives 2025.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isAsciiDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

QString joinPath(const QString& path, const QString& key)
{
    // Nested paths join with dots: path "user" and key "id" give "user.id"; at the top level the
    // key stands alone.
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

} // namespace

Expected<QJsonValue, JsonError> parseJson(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A parse error carries an empty path, since no field is involved yet.
    if (error.error != QJsonParseError::NoError)
        return unexpected(JsonError{QString(), error.errorString()});
    // Qt takes only an object or an array at the top level.
    if (document.isObject())
        return QJsonValue(document.object());
    // Any valid document that is not an object is an array here.
    return QJsonValue(document.array());
}

std::optional<QUuid> parseUuidText(QStringView text)
{
    static constexpr qsizetype kLength = 36;
    if (text.size() != kLength)
        return std::nullopt;
    // Only the hyphenated 8-4-4-4-12 form is accepted, with no braces and hex digits everywhere
    // else; QUuid::fromString then reads the checked text.
    for (qsizetype i = 0; i < kLength; ++i) {
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString uuidText(const QUuid& id)
{
    // Written in upper case without braces; parseUuidText accepts either case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QDateTime> parseInternetDate(QStringView text)
{
    // 2025-03-14T09:26:53Z
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // QDate and QTime reject impossible values such as month 13, February 30 or second 60.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QString> internetDateText(const QDateTime& date)
{
    if (!date.isValid())
        return std::nullopt;
    // The value is converted to UTC first so the text can end in Z: 10:26:53 at UTC+1 is written
    // as 09:26:53Z.
    const QDateTime utc = date.toUTC();
    const int year = utc.date().year();
    // The year must fit the four digits that the written form and parseInternetDate use.
    if (year < 0 || year > 9999)
        return std::nullopt;
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

JsonObjectReader::JsonObjectReader(const QJsonValue& value, QString path)
    : m_path(std::move(path))
{
    // A value that is not an object leaves m_object empty and records the error at the reader's
    // own path, so every later read returns its empty value.
    if (value.isObject())
        m_object = value.toObject();
    else
        failHere(QStringLiteral("expected an object"));
}

bool JsonObjectReader::has(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    // A null value counts as absent, just like a missing key.
    return !value.isUndefined() && !value.isNull();
}

std::optional<QJsonValue> JsonObjectReader::required(const QString& key, const char* expected,
                                                     bool (QJsonValue::*check)() const)
{
    // Once an error is recorded, reads stop here, so the first error is the one kept.
    if (!ok())
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined()) {
        fail(key, QStringLiteral("required key is missing"), JsonError::Kind::Missing);
        return std::nullopt;
    }
    // Missing and null are both Kind::Missing, with different messages, so callers can tell absent
    // fields from wrongly typed ones.
    if (value.isNull()) {
        fail(key, QStringLiteral("required value is null"), JsonError::Kind::Missing);
        return std::nullopt;
    }
    if (!(value.*check)()) {
        fail(key, QStringLiteral("expected %1").arg(QLatin1String(expected)));
        return std::nullopt;
    }
    return value;
}

QString JsonObjectReader::string(const QString& key)
{
    const auto value = required(key, "a string", &QJsonValue::isString);
    return value ? value->toString() : QString();
}

double JsonObjectReader::number(const QString& key)
{
    // Qt reads every JSON number as a double, so integers are accepted for floats.
    const auto value = required(key, "a number", &QJsonValue::isDouble);
    if (!value)
        return 0.0;
    const double number = value->toDouble();
    if (!std::isfinite(number)) {
        fail(key, QStringLiteral("number out of range"));
        return 0.0;
    }
    return number;
}

bool JsonObjectReader::boolean(const QString& key)
{
    const auto value = required(key, "a boolean", &QJsonValue::isBool);
    return value && value->toBool();
}

template <class T, class Parser>
T JsonObjectReader::parsedString(const QString& key, Parser parse, const char* form)
{
    const auto value = required(key, "a string", &QJsonValue::isString);
    if (!value)
        return {};
    // parse gets the whole string and must return something testable as a bool and
    // dereferenceable, as the std::optional from parseUuidText or parseInternetDate is. A failure
    // names the expected form, such as "not a UUID".
    const auto parsed = parse(value->toString());
    if (!parsed) {
        fail(key, QStringLiteral("not %1").arg(QLatin1String(form)));
        return {};
    }
    return *parsed;
}

QUuid JsonObjectReader::uuid(const QString& key)
{
    return parsedString<QUuid>(key, parseUuidText, "a UUID");
}

QDateTime JsonObjectReader::date(const QString& key)
{
    return parsedString<QDateTime>(key, parseInternetDate, "an ISO 8601 UTC date-time with whole seconds");
}

QJsonObject JsonObjectReader::object(const QString& key)
{
    const auto value = required(key, "an object", &QJsonValue::isObject);
    return value ? value->toObject() : QJsonObject();
}

std::optional<QString> JsonObjectReader::optionalString(const QString& key)
{
    // A missing or null key gives nullopt without any error; only a present value that is not a
    // string fails.
    if (!ok() || !has(key))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        fail(key, QStringLiteral("expected a string or null"));
        return std::nullopt;
    }
    return value.toString();
}

void JsonObjectReader::fail(const QString& key, const QString& message, JsonError::Kind kind)
{
    // Only the first failure is kept, so the message names the field that went wrong first.
    if (ok())
        m_error = JsonError{pathOf(key), message, kind};
}

void JsonObjectReader::failHere(const QString& message)
{
    if (ok())
        m_error = JsonError{m_path, message};
}

QString JsonObjectReader::pathOf(const QString& key) const
{
    return joinPath(m_path, key);
}

JsonObjectWriter::JsonObjectWriter(QString path)
    : m_path(std::move(path))
{
}

void JsonObjectWriter::string(const QString& key, const QString& value)
{
    if (ok())
        m_object.insert(key, value);
}

void JsonObjectWriter::optionalString(const QString& key, const std::optional<QString>& value)
{
    // An empty optional writes no key at all, rather than a null.
    if (ok() && value)
        m_object.insert(key, *value);
}

void JsonObjectWriter::number(const QString& key, double value)
{
    if (!ok())
        return;
    // JSON has no form for NaN or infinity, so such a value fails the writer instead of being
    // inserted.
    if (!std::isfinite(value)) {
        fail(key, QStringLiteral("not a finite number"));
        return;
    }
    m_object.insert(key, value);
}

void JsonObjectWriter::boolean(const QString& key, bool value)
{
    if (ok())
        m_object.insert(key, value);
}

void JsonObjectWriter::uuid(const QString& key, const QUuid& value)
{
    if (ok())
        m_object.insert(key, uuidText(value));
}

void JsonObjectWriter::date(const QString& key, const QDateTime& value)
{
    if (!ok())
        return;
    const auto text = internetDateText(value);
    // An invalid date, or one whose UTC year falls outside four digits, fails the writer.
    if (!text) {
        fail(key, QStringLiteral("date cannot be written"));
        return;
    }
    m_object.insert(key, *text);
}

void JsonObjectWriter::object(const QString& key, const QJsonObject& value)
{
    if (ok())
        m_object.insert(key, value);
}

void JsonObjectWriter::fail(const QString& key, const QString& message)
{
    // As in the reader, only the first error is kept, under the dotted path of its key.
    if (ok())
        m_error = JsonError{joinPath(m_path, key), message};
}

} // namespace corvandle
