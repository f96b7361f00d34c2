#pragma once

// Hand-written library fixtures (tests/library/data) and a way to change one key of them,
// so each broken case differs from a valid item by exactly the fault it shows.

#include "library/MacRecordingItem.h"
#include "common/StrictJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvandle::test {

inline QByteArray fixtureBytes(const QString& name)
{
    QFile file(QStringLiteral(CORVANDLE_LIBRARY_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return file.readAll();
}

inline QJsonObject fixtureObject(const QString& name)
{
    return QJsonDocument::fromJson(fixtureBytes(name)).object();
}

// The text that stands for "remove the key" in a change.
inline const QString kAbsent = QStringLiteral("<absent>");

namespace detail {
inline QJsonValue parsedReplacement(const QString& replacementJson)
{
    // Wrapped in an array so any JSON value, scalars included, parses.
    const QJsonDocument wrapper = QJsonDocument::fromJson(("[" + replacementJson + "]").toUtf8());
    if (!wrapper.isArray())
        ADD_FAILURE() << "replacement is not JSON: " << replacementJson.toStdString();
    return wrapper.array().at(0);
}

inline QJsonValue changed(const QJsonValue& value, QStringList path, const QString& replacementJson)
{
    const QString step = path.takeFirst();
    bool isIndex = false;
    const int index = step.toInt(&isIndex);
    if (isIndex) {
        QJsonArray array = value.toArray();
        array[index] = changed(array.at(index), path, replacementJson);
        return array;
    }
    QJsonObject object = value.toObject();
    if (!path.isEmpty()) {
        object[step] = changed(object.value(step), path, replacementJson);
    } else if (replacementJson == kAbsent) {
        object.remove(step);
    } else {
        object[step] = parsedReplacement(replacementJson);
    }
    return object;
}
} // namespace detail

// Replaces the value at a dotted path ("liveNotes.0.createdAt") with the given JSON text,
// or removes the key when the text is kAbsent.
inline QJsonObject withChange(const QJsonObject& object, const QString& path, const QString& replacementJson)
{
    return detail::changed(object, path.split(QLatin1Char('.')), replacementJson).toObject();
}

// The JSON text of a string value, quotes and escapes included.
inline QString jsonString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

inline QByteArray libraryFile(const QJsonArray& items)
{
    return QJsonDocument(items).toJson(QJsonDocument::Indented);
}

} // namespace corvandle::test

namespace corvandle::library {
// Failures show an item as its JSON form instead of raw bytes.
inline void PrintTo(const MacRecordingItem& item, std::ostream* out)
{
    JsonObjectWriter writer;
    item.write(writer);
    *out << (writer.ok() ? QJsonDocument(writer.object()).toJson(QJsonDocument::Compact).toStdString()
                         : writer.error().describe().toStdString());
}
} // namespace corvandle::library
