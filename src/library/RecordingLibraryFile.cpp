#include "library/RecordingLibraryFile.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>
#include <optional>

namespace corvandle::library {

namespace {

const QByteArray kOpen = QByteArrayLiteral("[\n");
const QByteArray kSeparator = QByteArrayLiteral(",\n");
const QByteArray kClose = QByteArrayLiteral("\n]\n");
const QByteArray kEmpty = QByteArrayLiteral("[\n]\n");

// One item's object, indented one level as an element of the file's array, with no
// line break after it. Each item is printed on its own: Qt prints a large document
// far more slowly than its items one by one.
void appendEntry(QByteArray& out, const QJsonObject& object)
{
    const QByteArray printed = QJsonDocument(object).toJson(QJsonDocument::Indented);
    const QByteArrayView body = QByteArrayView(printed).chopped(printed.endsWith('\n') ? 1 : 0);
    const qsizetype lines = body.count('\n') + 1;
    const qsizetype start = out.size();
    out.resize(start + body.size() + 4 * lines);
    char* to = out.data() + start;
    bool lineStart = true;
    for (const char c : body) {
        if (lineStart) {
            std::memcpy(to, "    ", 4);
            to += 4;
        }
        *to++ = c;
        lineStart = c == '\n';
    }
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QByteArrayView trimmedJson(QByteArrayView text)
{
    while (!text.isEmpty() && isJsonSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isJsonSpace(text.back()))
        text.chop(1);
    return text;
}

// The texts of the elements of a top-level JSON array, found without parsing them:
// nothing when the text is not one array. Each element is then parsed on its own,
// which Qt does many times faster than one document of many megabytes, and with
// far less memory. What lies inside an element is left to that parse.
std::optional<QList<QByteArrayView>> arrayElements(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3); // a byte order mark, as Qt's own reader allows
    text = trimmedJson(text);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    const QByteArrayView body = text.sliced(1, text.size() - 2);
    QList<QByteArrayView> elements;
    if (trimmedJson(body).isEmpty())
        return elements;

    int depth = 0;
    bool inString = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0)
                return std::nullopt;
        } else if (c == ',' && depth == 0) {
            elements.append(trimmedJson(body.sliced(start, i - start)));
            start = i + 1;
        }
    }
    if (inString || depth != 0)
        return std::nullopt;
    elements.append(trimmedJson(body.sliced(start)));
    for (const QByteArrayView& element : elements) {
        if (element.isEmpty())
            return std::nullopt;
    }
    return elements;
}

} // namespace

Expected<QList<MacRecordingItem>, JsonError> decodeRecordingLibrary(const QByteArray& bytes)
{
    const auto elements = arrayElements(bytes);
    if (!elements)
        return unexpected(JsonError{QString(), QStringLiteral("expected an array of recordings")});

    QList<MacRecordingItem> recordings;
    recordings.reserve(elements->size());
    for (qsizetype i = 0; i < elements->size(); ++i) {
        const QString path = QStringLiteral("[%1]").arg(i);
        QJsonParseError parseError;
        const QByteArrayView text = elements->at(i);
        const QJsonDocument element = QJsonDocument::fromJson(
            QByteArray::fromRawData(text.data(), text.size()), &parseError); // parsed into copies
        if (parseError.error != QJsonParseError::NoError)
            return unexpected(JsonError{path, parseError.errorString()});
        if (!element.isObject())
            return unexpected(JsonError{path, QStringLiteral("expected an object")});
        auto item = decodeJson<MacRecordingItem>(element.object(), path);
        if (!item)
            return unexpected(item.error());
        recordings.append(std::move(item).value());
    }
    return recordings;
}

QByteArray encodeRecordingRun(const QList<MacRecordingItem>& items, QList<JsonError>* leftOut)
{
    QByteArray run;
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto object = encodeJson(items.at(i), QStringLiteral("[%1]").arg(i));
        if (!object) {
            if (leftOut)
                leftOut->append(object.error());
            continue;
        }
        if (!run.isEmpty())
            run += kSeparator;
        appendEntry(run, object.value());
    }
    return run;
}

QList<QByteArray> framedRecordingLibrary(const QList<QByteArray>& runs)
{
    QList<QByteArray> pieces;
    pieces.reserve(runs.size() * 2 + 1);
    for (const QByteArray& run : runs) {
        if (run.isEmpty())
            continue;
        pieces.append(pieces.isEmpty() ? kOpen : kSeparator);
        pieces.append(run);
    }
    pieces.append(pieces.isEmpty() ? kEmpty : kClose);
    return pieces;
}

EncodedRecordingLibrary encodeRecordingLibrary(const QList<MacRecordingItem>& recordings)
{
    EncodedRecordingLibrary encoded;
    for (const QByteArray& piece : framedRecordingLibrary({encodeRecordingRun(recordings, &encoded.leftOut)}))
        encoded.bytes += piece;
    return encoded;
}

} // namespace corvandle::library
