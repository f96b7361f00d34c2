#include "library/RecordingLibraryFile.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace corvandle::library {

namespace {

const QByteArray kOpen = QByteArrayLiteral("[\n");
const QByteArray kSeparator = QByteArrayLiteral(",\n");
const QByteArray kClose = QByteArrayLiteral("\n]\n");
const QByteArray kEmpty = QByteArrayLiteral("[\n]\n");
constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");
// The deepest nesting Qt's parser takes in one document.
constexpr int kMostNestedLevels = 1024;
// Each item of the file's array stands one level in.
constexpr QByteArrayView kEntryIndent("    ");

// Writes JSON text exactly as Qt's printer (QJsonDocument::Indented) writes the objects
// that the strict writer (common/StrictJson.h) builds for the same values: the library
// file's one written form, without building the objects. Qt orders an object's keys by
// their bytes; the callers give them in that order. A value the strict writer refuses
// (a number that is not finite, a date it cannot write) fails the whole print.
class PrettyPrinter {
public:
    // `level`: the indentation of the line on which the first value starts.
    PrettyPrinter(QByteArray& out, int level) : m_out(out), m_level(level) {}

    bool failed() const { return m_failed; }

    void openObject() { open('{'); }
    void closeObject() { close('}'); }
    void openArray() { open('['); }
    void closeArray() { close(']'); }
    void key(QByteArrayView name)
    {
        nextMember();
        m_out += '"';
        m_out.append(name);
        m_out.append("\": ");
    }
    void element() { nextMember(); }

    void boolean(bool value) { m_out.append(value ? QByteArrayView("true") : QByteArrayView("false")); }

    void number(double value)
    {
        if (!std::isfinite(value)) {
            m_failed = true;
            return;
        }
        // Qt writes a whole number below 2^53 as an integer, anything else in the shortest
        // form that reads back as the same double.
        if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
            m_out.append(digits, end - digits);
        } else {
            m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        }
    }

    void string(QStringView text)
    {
        // At most six bytes for each UTF-16 unit (an escaped one), and the quotes.
        char* to = reserveAtEnd(6 * text.size() + 2);
        char* const from = to;
        *to++ = '"';
        const char16_t* units = text.utf16();
        const qsizetype count = text.size();
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t c = units[i];
            if (c < 0x80) {
                if (c >= 0x20 && c != u'"' && c != u'\\') {
                    *to++ = static_cast<char>(c);
                } else {
                    *to++ = '\\';
                    switch (c) {
                    case u'"': *to++ = '"'; break;
                    case u'\\': *to++ = '\\'; break;
                    case u'\b': *to++ = 'b'; break;
                    case u'\t': *to++ = 't'; break;
                    case u'\n': *to++ = 'n'; break;
                    case u'\f': *to++ = 'f'; break;
                    case u'\r': *to++ = 'r'; break;
                    default: to = escapedUnit(to, c); break;
                    }
                }
            } else if (c < 0x800) {
                *to++ = static_cast<char>(0xC0 | (c >> 6));
                *to++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
                const char32_t point = QChar::surrogateToUcs4(c, units[++i]);
                *to++ = static_cast<char>(0xF0 | (point >> 18));
                *to++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
                *to++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                *to++ = static_cast<char>(0x80 | (point & 0x3F));
            } else if (QChar::isSurrogate(c)) {
                *to++ = '\\'; // a lone half of a pair: Qt escapes it
                to = escapedUnit(to, c);
            } else {
                *to++ = static_cast<char>(0xE0 | (c >> 12));
                *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *to++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        *to++ = '"';
        m_out.resize(m_out.size() - (6 * count + 2) + (to - from));
    }

    // Upper-case 8-4-4-4-12 text, as uuidText().
    void uuid(const QUuid& id)
    {
        char* to = reserveAtEnd(38);
        *to++ = '"';
        to = hex(to, id.data1, 8);
        *to++ = '-';
        to = hex(to, id.data2, 4);
        *to++ = '-';
        to = hex(to, id.data3, 4);
        *to++ = '-';
        to = hex(to, static_cast<unsigned>(id.data4[0]) << 8 | id.data4[1], 4);
        *to++ = '-';
        for (int i = 2; i < 8; ++i)
            to = hex(to, id.data4[i], 2);
        *to = '"';
    }

    // "YYYY-MM-DDTHH:MM:SSZ", as internetDateText(): UTC, the fraction dropped.
    void date(const QDateTime& value)
    {
        if (!value.isValid()) {
            m_failed = true;
            return;
        }
        const QDateTime utc = value.toUTC();
        const QDate day = utc.date();
        const QTime time = utc.time();
        if (day.year() < 0 || day.year() > 9999) {
            m_failed = true;
            return;
        }
        char* to = reserveAtEnd(22);
        *to++ = '"';
        to = decimal(to, day.year(), 4);
        *to++ = '-';
        to = decimal(to, day.month(), 2);
        *to++ = '-';
        to = decimal(to, day.day(), 2);
        *to++ = 'T';
        to = decimal(to, time.hour(), 2);
        *to++ = ':';
        to = decimal(to, time.minute(), 2);
        *to++ = ':';
        to = decimal(to, time.second(), 2);
        *to++ = 'Z';
        *to = '"';
    }

private:
    void open(char bracket)
    {
        m_out += bracket;
        ++m_level;
        m_first = true;
    }
    void close(char bracket)
    {
        --m_level;
        m_out += '\n';
        indent();
        m_out += bracket;
        m_first = false;
    }
    void nextMember()
    {
        m_out.append(m_first ? QByteArrayView("\n") : QByteArrayView(",\n"));
        m_first = false;
        indent();
    }
    void indent() { m_out.append(4 * m_level, ' '); }

    // Grows the text by `size` bytes and returns where they start; whoever writes fewer
    // shrinks it again. Room grows in steps, so a long print is not copied for each value.
    char* reserveAtEnd(qsizetype size)
    {
        const qsizetype start = m_out.size();
        if (m_out.capacity() < start + size)
            m_out.reserve(std::max(start + size, 2 * m_out.capacity()));
        m_out.resize(start + size);
        return m_out.data() + start;
    }

    static char* escapedUnit(char* to, char16_t unit)
    {
        *to++ = 'u';
        static constexpr char kLower[] = "0123456789abcdef";
        for (int shift = 12; shift >= 0; shift -= 4)
            *to++ = kLower[(unit >> shift) & 0xF];
        return to;
    }
    static char* hex(char* to, unsigned value, int digits)
    {
        static constexpr char kUpper[] = "0123456789ABCDEF";
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            *to++ = kUpper[(value >> shift) & 0xF];
        return to;
    }
    static char* decimal(char* to, int value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            to[i] = static_cast<char>('0' + value % 10);
        return to + digits;
    }

    QByteArray& m_out;
    int m_level;
    bool m_first = false;
    bool m_failed = false;
};

// One item's object, indented one level as an element of the file's array, with no line
// break after it: the keys and forms of MacRecordingItem::write() and of the types it
// nests, in Qt's key order. False, with `out` as it was, when the item cannot be written.
bool appendEntry(QByteArray& out, const MacRecordingItem& item)
{
    const qsizetype start = out.size();
    out.append(kEntryIndent);
    PrettyPrinter print(out, 1);
    const auto optionalString = [&](QByteArrayView key, const std::optional<QString>& value) {
        if (value) {
            print.key(key);
            print.string(*value);
        }
    };
    print.openObject();
    print.key("audioFileName");
    print.string(item.audioFileName);
    print.key("capturedMicrophone");
    print.boolean(item.capturedMicrophone);
    print.key("capturedSystemAudio");
    print.boolean(item.capturedSystemAudio);
    print.key("createdAt");
    print.date(item.createdAt);
    print.key("destination");
    print.openObject();
    if (item.destination.isTeam()) {
        print.key("team");
        print.openObject();
        print.key("id");
        print.string(item.destination.teamID());
        print.key("name");
        print.string(item.destination.teamName());
        print.closeObject();
    } else {
        print.key("personalICloud");
        print.openObject();
        print.closeObject();
    }
    print.closeObject();
    print.key("duration");
    print.number(item.duration);
    optionalString("folderID", item.folderID);
    optionalString("folderName", item.folderName);
    print.key("id");
    print.uuid(item.id());
    print.key("liveNotes");
    print.openArray();
    for (const MacLiveNote& note : item.liveNotes) {
        print.element();
        print.openObject();
        print.key("createdAt");
        print.date(note.createdAt);
        print.key("elapsedSeconds");
        print.number(note.elapsedSeconds);
        print.key("id");
        print.uuid(note.id);
        print.key("text");
        print.string(note.text);
        print.closeObject();
    }
    print.closeArray();
    optionalString("remoteRecordingID", item.remoteRecordingID);
    optionalString("syncErrorMessage", item.syncErrorMessage);
    print.key("syncState");
    print.string(rawValue(item.syncState));
    print.key("title");
    print.string(item.title);
    optionalString("transcript", item.transcript);
    print.key("transcriptSegments");
    print.openArray();
    for (const MacTranscriptSegment& segment : item.transcriptSegments) {
        print.element();
        print.openObject();
        print.key("duration");
        print.number(segment.duration);
        print.key("providerFormatted");
        print.boolean(segment.providerFormatted);
        print.key("startTime");
        print.number(segment.startTime);
        print.key("text");
        print.string(segment.text);
        print.closeObject();
    }
    print.closeArray();
    print.closeObject();
    if (print.failed()) {
        out.truncate(start);
        return false;
    }
    return true;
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
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(kByteOrderMark.size()); // at the very start only, as Qt's own reader allows
    text = trimmedJson(text);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    const QByteArrayView body = text.sliced(1, text.size() - 2);
    QList<QByteArrayView> elements;
    if (trimmedJson(body).isEmpty())
        return elements;

    int depth = 0;
    qsizetype start = 0;
    const char* const bytes = body.data();
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            // Most of the file is inside strings: jump from quote to quote. A quote ends the
            // string unless an odd run of backslashes stands before it (each pair is one
            // escaped backslash), as a reader going byte by byte would find.
            for (qsizetype quote = i;;) {
                const void* next = std::memchr(bytes + quote + 1, '"', static_cast<std::size_t>(body.size() - quote - 1));
                if (!next)
                    return std::nullopt;
                quote = static_cast<const char*>(next) - bytes;
                qsizetype backslashes = 0;
                while (quote - backslashes - 1 > i && bytes[quote - backslashes - 1] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0) {
                    i = quote;
                    break;
                }
            }
        } else if (c == '{' || c == '[') {
            // The file's own "[" is one level more than each item's text shows.
            if (++depth >= kMostNestedLevels)
                return std::nullopt;
        } else if (c == '}' || c == ']') {
            if (--depth < 0)
                return std::nullopt;
        } else if (c == ',' && depth == 0) {
            elements.append(trimmedJson(body.sliced(start, i - start)));
            start = i + 1;
        }
    }
    if (depth != 0)
        return std::nullopt;
    elements.append(trimmedJson(body.sliced(start)));
    for (const QByteArrayView& element : elements) {
        // Qt's parser skips a byte order mark at the start of each text it parses; inside
        // the file, after "[" or ",", one is as wrong as any other stray byte.
        if (element.isEmpty() || element.startsWith(kByteOrderMark))
            return std::nullopt;
    }
    return elements;
}

Expected<MacRecordingItem, JsonError> decodeElement(QByteArrayView text, qsizetype index)
{
    const QString path = QStringLiteral("[%1]").arg(index);
    QJsonParseError parseError;
    const QJsonDocument element = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()),
                                                          &parseError); // parsed into copies
    if (parseError.error != QJsonParseError::NoError)
        return unexpected(JsonError{path, parseError.errorString()});
    if (!element.isObject())
        return unexpected(JsonError{path, QStringLiteral("expected an object")});
    return decodeJson<MacRecordingItem>(element.object(), path);
}

// The threads a large file is read on: those this process may run on, up to a few.
int readingThreads(qsizetype items)
{
    constexpr qsizetype kItemsPerThread = 256;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return static_cast<int>(std::clamp<qsizetype>(items / kItemsPerThread, 1, std::clamp(cores, 1, 8)));
}

} // namespace

Expected<DecodedRecordingLibrary, JsonError> decodeRecordingLibrary(QByteArrayView bytes, qsizetype runSize)
{
    const auto elements = arrayElements(bytes);
    if (!elements)
        return unexpected(JsonError{QString(), QStringLiteral("expected an array of recordings")});
    const qsizetype count = elements->size();

    DecodedRecordingLibrary decoded;
    decoded.items.resize(count);
    MacRecordingItem* const items = decoded.items.data(); // each slot is written by one thread
    // Whether item i's text is its written form, joined to the item before it in the same
    // run the way the file joins items.
    std::vector<char> written(static_cast<std::size_t>(count), 0);

    // Items are taken in blocks, in order; the file fails with its first bad item, so once
    // one fails, blocks after it are not read.
    constexpr qsizetype kBlock = 64;
    std::atomic<qsizetype> nextBlock{0};
    std::atomic<qsizetype> firstFailure{count};
    struct Failure {
        qsizetype index;
        JsonError error;
    };
    const auto failAt = [&](qsizetype index) {
        qsizetype seen = firstFailure.load();
        while (index < seen && !firstFailure.compare_exchange_weak(seen, index)) {
        }
    };
    // The text the file holds for item i, its indentation included, when it is that item's
    // written form and stands where a run of written items would put it.
    const auto isWrittenForm = [&](qsizetype i, const MacRecordingItem& item, QByteArray& printed) {
        const QByteArrayView text = elements->at(i);
        if (text.data() - bytes.data() < kEntryIndent.size())
            return false;
        if (i % runSize != 0) {
            const char* const previousEnd = elements->at(i - 1).end();
            const char* const entryStart = text.data() - kEntryIndent.size();
            if (entryStart - previousEnd != kSeparator.size()
                || QByteArrayView(previousEnd, kSeparator.size()) != kSeparator)
                return false;
        }
        printed.clear();
        return appendEntry(printed, item)
            && printed == QByteArrayView(text.data() - kEntryIndent.size(), text.size() + kEntryIndent.size());
    };
    const auto read = [&](std::optional<Failure>& failure) {
        QByteArray printed;
        for (;;) {
            const qsizetype from = kBlock * nextBlock.fetch_add(1);
            if (from >= count || from > firstFailure.load())
                return;
            for (qsizetype i = from; i < std::min(from + kBlock, count); ++i) {
                auto item = decodeElement(elements->at(i), i);
                if (!item) {
                    if (!failure || i < failure->index)
                        failure = Failure{i, item.error()};
                    failAt(i);
                    return;
                }
                if (runSize > 0)
                    written[static_cast<std::size_t>(i)] = isWrittenForm(i, item.value(), printed);
                items[i] = std::move(item).value();
            }
        }
    };

    const int threads = readingThreads(count);
    std::vector<std::optional<Failure>> failures(static_cast<std::size_t>(threads));
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back([&, t] { read(failures[static_cast<std::size_t>(t)]); });
            } catch (const std::system_error&) {
                break; // no thread to be had: fewer threads read it all the same
            }
        }
        read(failures[0]);
    }
    std::optional<Failure> first;
    for (auto& failure : failures) {
        if (failure && (!first || failure->index < first->index))
            first = std::move(failure);
    }
    if (first)
        return unexpected(first->error);

    for (qsizetype start = 0; runSize > 0 && start < count; start += runSize) {
        const qsizetype end = std::min(start + runSize, count);
        const bool whole = std::all_of(written.begin() + start, written.begin() + end, [](char w) { return w != 0; });
        decoded.writtenRuns.append(whole ? QByteArrayView(elements->at(start).data() - kEntryIndent.size(),
                                                          elements->at(end - 1).end())
                                         : QByteArrayView());
    }
    return decoded;
}

Expected<QList<MacRecordingItem>, JsonError> decodeRecordingLibrary(const QByteArray& bytes)
{
    auto decoded = decodeRecordingLibrary(QByteArrayView(bytes), 0);
    if (!decoded)
        return unexpected(decoded.error());
    return std::move(decoded.value().items);
}

QByteArray encodeRecordingRun(const QList<MacRecordingItem>& items, QList<JsonError>* leftOut)
{
    QByteArray run;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype before = run.size();
        if (!run.isEmpty())
            run += kSeparator;
        if (appendEntry(run, items.at(i)))
            continue;
        run.truncate(before);
        if (leftOut) {
            // The strict writer names what cannot be written.
            auto refused = encodeJson(items.at(i), QStringLiteral("[%1]").arg(i));
            leftOut->append(refused ? JsonError{QStringLiteral("[%1]").arg(i), QStringLiteral("cannot be written")}
                                    : refused.error());
        }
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
