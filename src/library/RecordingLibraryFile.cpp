#include "library/RecordingLibraryFile.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace corvandle::library {

Expected<QList<MacRecordingItem>, JsonError> decodeRecordingLibrary(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return unexpected(JsonError{QString(), parseError.errorString()});
    if (!document.isArray())
        return unexpected(JsonError{QString(), QStringLiteral("expected an array of recordings")});

    const QJsonArray array = document.array();
    QList<MacRecordingItem> recordings;
    recordings.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto item = decodeJson<MacRecordingItem>(array.at(i), QStringLiteral("[%1]").arg(i));
        if (!item)
            return unexpected(item.error());
        recordings.append(std::move(item).value());
    }
    return recordings;
}

EncodedRecordingLibrary encodeRecordingLibrary(const QList<MacRecordingItem>& recordings)
{
    EncodedRecordingLibrary encoded;
    QJsonArray array;
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        auto object = encodeJson(recordings.at(i), QStringLiteral("[%1]").arg(i));
        if (object)
            array.append(object.value());
        else
            encoded.leftOut.append(object.error());
    }
    encoded.bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    return encoded;
}

} // namespace corvandle::library
