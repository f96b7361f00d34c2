/*
 * Checks the recording library's JSON reader and writer against fixture files, hand-made breakages
 * and round trips. Reading goes through decodeRecordingLibrary, which either fails the whole file
 * with the path of one error or returns every item, and, when given a run size, also returns the
 * file's own text for each run of items already in written form. Writing goes through
 * encodeRecordingLibrary, which reports items it could not write in leftOut. Its bytes are
 * compared with Qt's Indented print of the objects from encodeJson, and with the pieces that
 * framedRecordingLibrary joins from encodeRecordingRun texts.
 */
#include "library/MacRecordingItem.h"
#include "library/RecordingLibraryFile.h"
#include "common/StrictJson.h"
#include "LibraryFixtures.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace corvandle;
using namespace corvandle::library;
using corvandle::test::fixtureObject;
using corvandle::test::kAbsent;
using corvandle::test::libraryFile;
using corvandle::test::withChange;

namespace {

// Builds a UTC date. The milliseconds default to 0, so every fixture date falls on a whole second,
// as the writer prints them.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Parses UUID text the way the expected items are built. Qt gives a null QUuid for text it cannot
// parse, so a mistyped literal here shows up as a mismatched id.
QUuid uuid(const char* text)
{
    return QUuid::fromString(QLatin1String(text));
}

// The full fixture, as the program must see it.
MacRecordingItem expectedFullItem()
{
    // Arguments follow the constructor's order, ending with the sync state, error message and
    // remote id. The second live note has an empty but present text, which is not the same as a
    // missing optional.
    return MacRecordingItem(
        uuid("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8"), QStringLiteral("Quarterly planning"),
        utc(2025, 3, 14, 9, 26, 53), 1834.5, QStringLiteral("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8.m4a"),
        MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Sales")), QStringLiteral("f-7"),
        QStringLiteral("Customer calls"), true, false, QStringLiteral("Hello everyone."),
        {MacTranscriptSegment{QStringLiteral("Hello everyone."), 0.0, 2.25, true}},
        {MacLiveNote{uuid("0A1B2C3D-4E5F-4061-8273-A4B5C6D7E8F9"), 12.5, QStringLiteral("Budget approved"),
                     utc(2025, 3, 14, 9, 27, 5)},
         MacLiveNote{uuid("1B2C3D4E-5F60-4172-8384-B5C6D7E8F90A"), 40.0, QString(), utc(2025, 3, 14, 9, 27, 33)}},
        MacSyncState::failed, QStringLiteral("The network connection was lost."), QStringLiteral("rec-991"));
}

// Every optional is std::nullopt and both arrays are empty, so this is the smallest item the
// reader accepts. Breakage cases use it as the file's valid first item.
MacRecordingItem expectedMinimalItem()
{
    return MacRecordingItem(uuid("9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D"), QString(), utc(2024, 12, 31, 23, 59, 59),
                            0.0, QStringLiteral("9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D.caf"),
                            MacSyncDestination::personalICloud(), std::nullopt, std::nullopt, false, true,
                            std::nullopt, {}, {}, MacSyncState::pending, std::nullopt, std::nullopt);
}

// Wraps the objects in a library file and decodes them.
QList<MacRecordingItem> decodeItems(const QJsonArray& items)
{
    auto decoded = decodeRecordingLibrary(libraryFile(items));
    // On failure the error's description is streamed with the expectation, so a broken fixture
    // reports its path and message rather than only a size mismatch.
    EXPECT_TRUE(decoded.hasValue()) << (decoded ? "" : decoded.error().describe().toStdString());
    // An empty list on failure lets the caller's size assertion stop the test instead of reading a
    // missing value.
    return decoded ? decoded.value() : QList<MacRecordingItem>();
}

// Encodes the items and parses the bytes back with Qt, so tests can inspect keys and values as
// plain JSON objects.
QJsonArray writtenArray(const QList<MacRecordingItem>& items)
{
    auto encoded = encodeRecordingLibrary(items);
    // A non-empty leftOut would mean some items were dropped, and later index-based checks would
    // point at the wrong item.
    EXPECT_TRUE(encoded.leftOut.isEmpty());
    return QJsonDocument::fromJson(encoded.bytes).array();
}

} // namespace

// Both fixtures must decode in file order. Each must equal the hand-built item field by field,
// which is what ties the fixture files to the constructor arguments above.
TEST(RecordingJson, FixturesReadIntoEveryField)
{
    const auto items = decodeItems({fixtureObject("full-item.json"), fixtureObject("minimal-item.json")});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], expectedFullItem());
    EXPECT_EQ(items[1], expectedMinimalItem());
    // A destination's id is derived: "team-" plus the team id, or the fixed "personal-icloud".
    EXPECT_EQ(items[0].destination.id(), QStringLiteral("team-t1"));
    EXPECT_EQ(items[1].destination.id(), QStringLiteral("personal-icloud"));
}

// Each case changes one key of an otherwise valid item; the whole file must then fail,
// even though the item before it is fine.
struct Breakage {
    const char* name;
    const char* fixture;
    // A dot-separated key path into the fixture, where a number indexes an array, as in
    // "liveNotes.0.id".
    const char* path;
    const char* replacement; // JSON text, or kAbsent
    // When null, only the failure and its path are checked, not the message text.
    const char* expectedMessage = nullptr;
};

// Parameterised over Breakage. The name generator at the end of the instantiation turns each
// case's name into the test name, so names must be unique identifiers.
class RecordingJsonBreakage : public testing::TestWithParam<Breakage> {};

TEST_P(RecordingJsonBreakage, FailsTheWholeFile)
{
    const Breakage& c = GetParam();
    const QJsonObject broken = withChange(fixtureObject(QLatin1String(c.fixture)), QLatin1String(c.path),
                                          QString::fromUtf8(c.replacement));
    // The valid minimal item sits at index 0 and the broken one at index 1, so a passing case
    // shows that one bad item fails the file even after a good one.
    const auto decoded = decodeRecordingLibrary(libraryFile({fixtureObject("minimal-item.json"), broken}));
    ASSERT_FALSE(decoded.hasValue());
    // The error path must begin with "[1]". A path starting with "[0]" would mean the reader
    // blamed the valid item.
    EXPECT_TRUE(decoded.error().path.startsWith(QStringLiteral("[1]"))) << decoded.error().describe().toStdString();
    if (c.expectedMessage) {
        EXPECT_EQ(decoded.error().message, QString::fromUtf8(c.expectedMessage));
    }
}

// The message for a destination object that does not name exactly one known case.
constexpr const char* kKeyCount = "Invalid number of keys found, expected one.";

// Cases are grouped by rule. Destinations with no known case, only an unknown key, or both known
// cases all fail with kKeyCount. Set beside the TeamBesideOtherKey variation, which reads, this
// shows that only the known case keys are counted. A known case whose value is true or null fails,
// but an object with any contents reads, so the case value must be an object. Date cases reject
// fractions, missing or non-Z zones, date-only text and impossible days. Sync states match
// exactly, case included.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingJsonBreakage,
    testing::Values(
        // required keys, the two arrays included
        Breakage{"NoId", "minimal-item.json", "id", "<absent>"},
        Breakage{"NoTitle", "minimal-item.json", "title", "<absent>"},
        Breakage{"NoCreatedAt", "minimal-item.json", "createdAt", "<absent>"},
        Breakage{"NoDuration", "minimal-item.json", "duration", "<absent>"},
        Breakage{"NoAudioFileName", "minimal-item.json", "audioFileName", "<absent>"},
        Breakage{"NoDestination", "minimal-item.json", "destination", "<absent>"},
        Breakage{"NoCapturedSystemAudio", "minimal-item.json", "capturedSystemAudio", "<absent>"},
        Breakage{"NoCapturedMicrophone", "minimal-item.json", "capturedMicrophone", "<absent>"},
        Breakage{"NoTranscriptSegments", "minimal-item.json", "transcriptSegments", "<absent>"},
        Breakage{"NoLiveNotes", "minimal-item.json", "liveNotes", "<absent>"},
        Breakage{"NoSyncState", "minimal-item.json", "syncState", "<absent>"},
        Breakage{"NullRequiredNumber", "minimal-item.json", "duration", "null"},
        // wrong JSON types, which Qt alone would coerce to "" / 0 / false
        Breakage{"NumberAsTitle", "minimal-item.json", "title", "5"},
        Breakage{"StringAsDuration", "minimal-item.json", "duration", "\"12\""},
        Breakage{"NumberAsBoolean", "minimal-item.json", "capturedMicrophone", "1"},
        Breakage{"NumberAsOptionalString", "full-item.json", "folderID", "7"},
        Breakage{"ObjectAsArray", "minimal-item.json", "liveNotes", "{}"},
        Breakage{"ItemNotAnObject", "minimal-item.json", "destination", "\"personalICloud\""},
        // UUID text
        Breakage{"UuidInBraces", "minimal-item.json", "id", "\"{9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D}\""},
        Breakage{"UuidWithTrailingText", "minimal-item.json", "id", "\"9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6Dx\""},
        Breakage{"UuidWithoutHyphens", "minimal-item.json", "id", "\"9A8B7C6D5E4F4A3B9C2D1E0F9A8B7C6D\""},
        Breakage{"NoteUuidNotHex", "full-item.json", "liveNotes.0.id", "\"0A1B2C3D-4E5F-4061-8273-A4B5C6D7E8FG\""},
        // date text
        Breakage{"FractionalSecond", "minimal-item.json", "createdAt", "\"2024-12-31T23:59:59.700Z\""},
        Breakage{"NoZone", "minimal-item.json", "createdAt", "\"2024-12-31T23:59:59\""},
        Breakage{"OffsetZone", "minimal-item.json", "createdAt", "\"2024-12-31T23:59:59+01:00\""},
        Breakage{"DateOnly", "minimal-item.json", "createdAt", "\"2024-12-31\""},
        Breakage{"NoSuchDay", "minimal-item.json", "createdAt", "\"2025-02-30T10:00:00Z\""},
        Breakage{"NoteDateWithFraction", "full-item.json", "liveNotes.1.createdAt", "\"2025-03-14T09:27:33.5Z\""},
        // state
        Breakage{"UnknownState", "minimal-item.json", "syncState", "\"done\""},
        Breakage{"StateInOtherCase", "minimal-item.json", "syncState", "\"Pending\""},
        // destination
        Breakage{"DestinationWithNoCase", "minimal-item.json", "destination", "{}", kKeyCount},
        Breakage{"DestinationWithOnlyOtherKeys", "minimal-item.json", "destination", "{\"personal\": {}}", kKeyCount},
        Breakage{"DestinationWithBothCases", "minimal-item.json", "destination",
                 "{\"personalICloud\": {}, \"team\": {\"id\": \"t1\", \"name\": \"Sales\"}}", kKeyCount},
        Breakage{"PersonalCaseNotAnObject", "minimal-item.json", "destination", "{\"personalICloud\": true}"},
        Breakage{"PersonalCaseNull", "minimal-item.json", "destination", "{\"personalICloud\": null}"},
        Breakage{"TeamWithoutName", "full-item.json", "destination.team.name", "<absent>"},
        Breakage{"TeamIdNotAString", "full-item.json", "destination.team.id", "42"},
        // nested values
        Breakage{"NoteWithoutText", "full-item.json", "liveNotes.0.text", "<absent>"},
        Breakage{"NoteWithoutElapsedSeconds", "full-item.json", "liveNotes.1.elapsedSeconds", "<absent>"},
        Breakage{"SegmentWithoutFlag", "full-item.json", "transcriptSegments.0.providerFormatted", "<absent>"},
        Breakage{"SegmentStartAsString", "full-item.json", "transcriptSegments.0.startTime", "\"0\""}),
    [](const testing::TestParamInfo<Breakage>& info) { return std::string(info.param.name); });

// Covers the framing of the whole file: what surrounds and separates items, the byte order mark,
// and total nesting depth.
TEST(RecordingJson, FileThatIsNotAnArrayOfItemsFails)
{
    // Assumes libraryFile frames items with one leading byte and two trailing bytes. Stripping
    // those leaves the single object's text, which the cases below splice into broken arrays.
    const QByteArray item = libraryFile({fixtureObject("minimal-item.json")}).mid(1).chopped(2); // "{...}"
    // Each text must fail. The list covers an empty text, a non-array, a non-object element, an
    // unclosed array, text after the array, stray, missing or doubled commas, an extra or
    // mismatched closer, a nested array, an unterminated string, two top-level arrays, and number
    // or null elements.
    for (const QByteArray& text :
         {QByteArray(""), QByteArray("{}"), QByteArray("[1]"), QByteArray("[{}"), QByteArray("[] trailing"),
          "[" + item + ",]", "[," + item + "]", "[" + item + " " + item + "]", "[" + item + ",," + item + "]",
          "[" + item + "]]", "[" + item + "}]", "[[" + item + "]]", "[" + item.chopped(1) + ", \"open]",
          "[" + item + "] [" + item + "]", "[" + item + ", 1]", "[" + item + ", null]",
          // a byte order mark is the file's first bytes or nothing: Qt skips one at the start
          // of every text it parses, so each item's text must not start with one
          "[\xEF\xBB\xBF" + item + "]", "[" + item + ",\xEF\xBB\xBF" + item + "]",
          "[" + item + ",\n  \xEF\xBB\xBF" + item + "]", QByteArray(" \xEF\xBB\xBF[]"),
          QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[]")})
        EXPECT_FALSE(decodeRecordingLibrary(text).hasValue()) << text.toStdString();
    // An empty array reads, with any surrounding whitespace, and with one byte order mark at the
    // very start that may be followed by whitespace.
    for (const QByteArray& text : {QByteArray("[]"), QByteArray(" [ \n\t] \r\n"), QByteArray("\xEF\xBB\xBF[]"),
                                    QByteArray("\xEF\xBB\xBF \n[]")})
        EXPECT_TRUE(decodeRecordingLibrary(text).hasValue()) << text.toStdString();
    // The file's nesting is counted as a whole, as one parse of it would: an unknown key's
    // value nested deeper than Qt's parser allows in one document fails the file.
    const auto nested = [&](int levels) {
        // Drops the item's closing brace and appends a "deep" key holding `levels` nested empty
        // arrays. Depth is the outer array, plus the item object, plus `levels`.
        return "[" + item.trimmed().chopped(1) + ", \"deep\": " + QByteArray(levels, '[') + QByteArray(levels, ']') + "}]";
    };
    // 1022 levels give a total depth of 1024, which must read.
    const auto deepest = decodeRecordingLibrary(nested(1022));
    EXPECT_TRUE(deepest.hasValue()) << deepest.error().describe().toStdString();
    // 1023 levels give a total depth of 1025, which must fail, even though the unknown key's value
    // is otherwise ignored.
    EXPECT_FALSE(decodeRecordingLibrary(nested(1023)).hasValue());
    // Whitespace, including CR, LF and tab, is allowed before, between and after items and around
    // the comma.
    const auto spaced = decodeRecordingLibrary("\n [\n" + item + "\n ,\r\n\t" + item + " ]\n");
    ASSERT_TRUE(spaced.hasValue());
    EXPECT_EQ(spaced.value().size(), 2);
}

// Variations that must read, each with what it reads as.
struct Variation {
    const char* name;
    const char* fixture;
    const char* path;
    const char* replacement;
    // Checked against the single decoded item. Each case decides what counts as reading correctly.
    std::function<bool(const MacRecordingItem&)> holds;
};

class RecordingJsonVariation : public testing::TestWithParam<Variation> {};

TEST_P(RecordingJsonVariation, Reads)
{
    const Variation& c = GetParam();
    const QJsonObject changed = withChange(fixtureObject(QLatin1String(c.fixture)), QLatin1String(c.path),
                                           QString::fromUtf8(c.replacement));
    // Only the changed object is in the file, so index 0 is the item under test.
    const auto items = decodeItems({changed});
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(c.holds(items[0]));
}

// Covers lower-case UUID text, optionals given as null or left out, and an unknown key with nested
// content. Also an integer where a double is expected, the transcribing state, and the destination
// forms that read. NullOptional also requires folderName to stay set, so nulling one key must not
// clear its neighbour.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingJsonVariation,
    testing::Values(
        Variation{"LowerCaseUuid", "minimal-item.json", "id", "\"9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d\"",
                  [](const MacRecordingItem& item) { return item.id() == expectedMinimalItem().id(); }},
        Variation{"NullOptional", "full-item.json", "folderID", "null",
                  [](const MacRecordingItem& item) { return !item.folderID && item.folderName; }},
        Variation{"AbsentOptional", "full-item.json", "remoteRecordingID", "<absent>",
                  [](const MacRecordingItem& item) { return !item.remoteRecordingID; }},
        Variation{"UnknownKeyIgnored", "minimal-item.json", "phoneOnlyField", "{\"x\": [1, 2]}",
                  [](const MacRecordingItem& item) { return item == expectedMinimalItem(); }},
        Variation{"TranscribingState", "minimal-item.json", "syncState", "\"transcribing\"",
                  [](const MacRecordingItem& item) { return item.syncState == MacSyncState::transcribing; }},
        Variation{"IntegerForFloat", "minimal-item.json", "duration", "1834",
                  [](const MacRecordingItem& item) { return item.duration == 1834.0; }},
        Variation{"TeamBesideOtherKey", "full-item.json", "destination",
                  "{\"team\": {\"id\": \"t1\", \"name\": \"Sales\"}, \"note\": 1}",
                  [](const MacRecordingItem& item) {
                      return item.destination == MacSyncDestination::team("t1", "Sales");
                  }},
        Variation{"PersonalCaseContentsIgnored", "minimal-item.json", "destination",
                  "{\"personalICloud\": {\"_0\": \"x\"}}",
                  [](const MacRecordingItem& item) { return !item.destination.isTeam(); }}),
    [](const testing::TestParamInfo<Variation>& info) { return std::string(info.param.name); });

// Encodes both fixture items, decodes the bytes and expects them back unchanged, then checks the
// written form itself.
TEST(RecordingJson, RoundTripKeepsItemsAndWritesTheOneForm)
{
    const QList<MacRecordingItem> items{expectedFullItem(), expectedMinimalItem()};
    auto encoded = encodeRecordingLibrary(items);
    ASSERT_TRUE(encoded.leftOut.isEmpty());

    auto decoded = decodeRecordingLibrary(encoded.bytes);
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_EQ(decoded.value(), items);

    const QString text = QString::fromUtf8(encoded.bytes);
    // Absent optionals are left out of the written object, never written as null.
    EXPECT_FALSE(text.contains(QStringLiteral("null")));
    // Items sit at four spaces of indentation and their keys at eight, one key per line.
    EXPECT_TRUE(text.contains(QStringLiteral("\n    {\n        \""))) << "pretty-printed, one key per line";

    const QJsonArray written = QJsonDocument::fromJson(encoded.bytes).array();
    const QJsonObject minimal = written.at(1).toObject();
    // Every optional that is nullopt in the minimal item must be missing from its object.
    for (const char* optional : {"folderID", "folderName", "transcript", "syncErrorMessage", "remoteRecordingID"})
        EXPECT_FALSE(minimal.contains(QLatin1String(optional))) << optional;
    // The personal case is written as a key holding an empty object. The team case, checked below,
    // holds id and name.
    EXPECT_EQ(minimal.value("destination").toObject(), QJsonObject({{"personalICloud", QJsonObject()}}));
    // Empty arrays are still written as [], since the reader requires both array keys.
    EXPECT_EQ(minimal.value("transcriptSegments"), QJsonArray());
    EXPECT_EQ(minimal.value("liveNotes"), QJsonArray());
    EXPECT_EQ(written.at(0).toObject().value("destination").toObject(),
              QJsonObject({{"team", QJsonObject({{"id", "t1"}, {"name", "Sales"}})}}));
}

// The zero-, one- and three-item lists check that the direct printer matches Qt's Indented output,
// including the empty array's form.
TEST(RecordingJson, WrittenInPartsTheFileIsQtsOwnPrettyPrint)
{
    const QList<QList<MacRecordingItem>> lists{
        {}, {expectedMinimalItem()}, {expectedFullItem(), expectedMinimalItem(), expectedFullItem()}};
    for (const auto& items : lists) {
        QJsonArray array;
        for (const auto& item : items)
            array.append(corvandle::encodeJson(item).value());
        // encodeJson(item).value() is the strict writer's object. The library bytes must equal
        // Qt's print of an array of them, byte for byte.
        EXPECT_EQ(encodeRecordingLibrary(items).bytes, QJsonDocument(array).toJson(QJsonDocument::Indented))
            << items.size();
    }
    // Runs of items framed together give the same text as the whole list.
    const auto whole = encodeRecordingLibrary({expectedFullItem(), expectedMinimalItem(), expectedFullItem()});
    QByteArray framed;
    // Three runs, one of them an empty QByteArray, are framed into pieces. The pieces joined must
    // equal the three-item file, so an empty run adds nothing, not even a separator.
    for (const QByteArray& piece : framedRecordingLibrary(
             {encodeRecordingRun({expectedFullItem()}), QByteArray(),
              encodeRecordingRun({expectedMinimalItem(), expectedFullItem()})}))
        framed += piece;
    EXPECT_EQ(framed, whole.bytes);
}

// The file is printed directly, not through Qt's JSON objects; its text must still be
// byte for byte what Qt prints for the strict writer's objects, the one written form that
// a file read back is compared with.
TEST(RecordingJson, EveryKindOfValueIsPrintedAsQtPrintsIt)
{
    // Every ASCII code unit, including the control characters that JSON must escape.
    QString everyAscii;
    for (char16_t c = 0; c < 0x80; ++c)
        everyAscii += QChar(c);
    // Beyond ASCII, covers CJK text, U+2028, U+FEFF and an emoji. Also a lone high surrogate
    // followed by a letter, a lone low surrogate, a high surrogate ending the text, a valid pair,
    // U+FFFF and an empty string.
    const QString texts[] = {everyAscii,
                             QStringLiteral("会议 \u2028 \uFEFF é 😀"),
                             QString(QChar(0xD800)) + QStringLiteral("x"),
                             QString(QChar(0xDC00)),
                             QStringLiteral("x") + QChar(0xDBFF),
                             QString(QChar(0xDBFF)) + QChar(0xDFFF),
                             QString(QChar(0xFFFF)),
                             QString()};
    // Covers both zero signs, small fractions and large exponents, integers around
    // 9007199254740992, and the largest and smallest positive doubles.
    const double numbers[] = {0.0,  -0.0, 0.1,  1834.5, 1e-7, -3.25, 4e15, 9007199254740991.0, 9007199254740992.0,
                              1e16, 123456789012345678.0, 1e21, 24000000.0, 1.7976931348623157e308, 5e-324};
    // Covers the first and last representable years, with milliseconds on the latter, and a date
    // at a -5 hour offset and one in local time. Each must print as Qt prints the strict writer's
    // text for it.
    const QDateTime dates[] = {utc(1, 1, 1, 0, 0, 0), utc(9999, 12, 31, 23, 59, 59, 999),
                               QDateTime(QDate(2025, 3, 14), QTime(1, 2, 3), Qt::OffsetFromUTC, -5 * 3600),
                               QDateTime(QDate(2025, 3, 14), QTime(1, 2, 3, 456), Qt::LocalTime)};

    QList<MacRecordingItem> items{expectedMinimalItem(), expectedFullItem()};
    for (const QString& text : texts) {
        MacRecordingItem item = expectedFullItem();
        // The same text goes into every string field, including the team id and name, so each
        // field's printing is checked with it.
        item.title = item.audioFileName = text;
        item.destination = MacSyncDestination::team(text, text);
        item.folderID = item.folderName = item.transcript = item.syncErrorMessage = item.remoteRecordingID = text;
        item.liveNotes[0].text = item.transcriptSegments[0].text = text;
        items.append(item);
    }
    for (const double number : numbers) {
        MacRecordingItem item = expectedFullItem();
        item.duration = item.liveNotes[0].elapsedSeconds = item.transcriptSegments[0].startTime = number;
        // The segment duration takes the negated number, so every value is also printed with the
        // opposite sign.
        item.transcriptSegments[0].duration = -number;
        items.append(item);
    }
    for (const QDateTime& date : dates) {
        MacRecordingItem item = expectedMinimalItem();
        item.createdAt = date;
        item.liveNotes = {MacLiveNote{QUuid::createUuid(), 1.0, QStringLiteral("n"), date}};
        items.append(item);
    }
    // pending and failed already appear in the fixtures, so only the remaining three states are
    // added.
    for (const auto state : {MacSyncState::transcribing, MacSyncState::syncing, MacSyncState::synced}) {
        MacRecordingItem item = expectedMinimalItem();
        item.syncState = state;
        items.append(item);
    }

    // Each item is printed alone, so a mismatch points at one value. The title and duration in the
    // message identify it.
    for (const MacRecordingItem& item : items) {
        const auto printed = encodeRecordingLibrary({item});
        EXPECT_TRUE(printed.leftOut.isEmpty());
        EXPECT_EQ(printed.bytes,
                  QJsonDocument(QJsonArray{corvandle::encodeJson(item).value()}).toJson(QJsonDocument::Indented))
            << item.title.toStdString() << " " << item.duration;
    }
}

namespace {

// The library file of `items` with the text of item `index` (found by its title) changed
// by `change`; the rest of the file as written.
QByteArray withItemChanged(const QByteArray& file, const QString& title,
                           const std::function<void(QByteArray& itemText)>& change)
{
    // Locates the item by its printed title key. The title must be unique in the file, or the
    // first match is the one changed.
    const qsizetype at = file.indexOf("\"title\": " + corvandle::test::jsonString(title).toUtf8());
    // Backs up to the line that opens the item at four spaces. The +1 skips the newline, so start
    // lands on the indentation.
    const qsizetype start = file.lastIndexOf("\n    {", at) + 1;
    // The first "\n    }" after the title closes this item, because nested objects close at deeper
    // indentation. The +6 is that marker's length, so end is just past the brace and the following
    // comma stays outside.
    const qsizetype end = file.indexOf("\n    }", at) + 6;
    QByteArray itemText = file.mid(start, end - start);
    change(itemText);
    // Splices the changed text back between the untouched parts of the file.
    return file.left(start) + itemText + file.mid(end);
}

} // namespace

TEST(RecordingJson, RunsAlreadyInTheWrittenFormKeepTheirTextAndNoOthers)
{
    // Five items in runs of two: [0 1] [2 3] [4].
    QList<MacRecordingItem> items;
    // Alternates full and minimal items, so runs mix both shapes.
    for (int i = 0; i < 5; ++i) {
        MacRecordingItem item = i % 2 ? expectedMinimalItem() : expectedFullItem();
        // Each item gets a fresh id, a unique title that withItemChanged can find, and the same
        // duration of 61.5 that the "longer number" case rewrites.
        item = MacRecordingItem(QUuid::createUuid(), QStringLiteral("item %1").arg(i), item.createdAt, 61.5,
                                QStringLiteral("a.m4a"), item.destination, item.folderID, item.folderName,
                                item.capturedSystemAudio, item.capturedMicrophone, item.transcript,
                                item.transcriptSegments, item.liveNotes, item.syncState, item.syncErrorMessage,
                                item.remoteRecordingID);
        items.append(item);
    }
    const QByteArray file = encodeRecordingLibrary(items).bytes;
    const auto inItem = [&](int index, const char* from, const char* to) {
        return withItemChanged(file, items[index].title, [&](QByteArray& text) {
            ASSERT_TRUE(text.contains(from)) << from;
            text.replace(from, to);
        });
    };
    // Includes the key and opening quote, so only item 2's own id line matches. Lowering the
    // prefix leaves "id" unchanged.
    const QByteArray upperCaseId = "\"id\": \"" + uuidText(items[2].id()).toLatin1();
    const QByteArray lowerCaseId = upperCaseId.toLower();

    // Texts that read as the same items but are not what the program writes lose the text
    // of their run only; the runs around them keep theirs.
    const struct {
        const char* name;
        QByteArray text;
        // One flag per run of two: [0 1], [2 3], [4].
        std::vector<bool> kept;
    } cases[] = {
        {"as written", file, {true, true, true}},
        {"lower-case id", inItem(2, upperCaseId.constData(), lowerCaseId.constData()), {true, false, true}},
        {"unknown key", inItem(3, "\"title\"", "\"phoneOnlyField\": [1],\n        \"title\""), {true, false, true}},
        {"null optional", inItem(3, "\"title\"", "\"syncErrorMessage\": null,\n        \"title\""), {true, false, true}},
        {"escaped letter", inItem(4, "\"item 4\"", "\"\\u0069tem 4\""), {true, true, false}},
        {"longer number", inItem(1, "61.5", "61.50"), {false, true, true}},
        {"other indentation", inItem(0, "\n        \"title\"", "\n\t\"title\""), {false, true, true}},
        {"space before the separator inside a run", inItem(0, "\n    }", "\n    } "), {false, true, true}},
        {"blank line between two runs", inItem(1, "\n    }", "\n    }\n"), {true, true, true}},
        {"Windows line ends", QByteArray(file).replace("\n", "\r\n"), {false, false, false}},
    };
    for (const auto& c : cases) {
        // A run size of 2 gives three runs for five items.
        const auto decoded = decodeRecordingLibrary(QByteArrayView(c.text), 2);
        ASSERT_TRUE(decoded.hasValue()) << c.name;
        // Every variation still reads as the same items. Only the kept run texts differ.
        EXPECT_EQ(decoded.value().items, items) << c.name;
        ASSERT_EQ(decoded.value().writtenRuns.size(), 3) << c.name;
        for (int run = 0; run < 3; ++run) {
            const QByteArrayView text = decoded.value().writtenRuns[run];
            // A run whose text differs from what the writer would print for its items gets an
            // empty view. That includes a space after an item inside the run, while a blank line
            // between runs costs nothing.
            if (!c.kept[run]) {
                EXPECT_TRUE(text.isEmpty()) << c.name << ", run " << run;
                continue;
            }
            // A kept run's text equals encodeRecordingRun of that run's items, so it can be
            // written out again as is.
            EXPECT_EQ(text, encodeRecordingRun(items.mid(2 * run, 2))) << c.name << ", run " << run;
            // The view must lie inside the bytes that were passed in, not in a copy.
            EXPECT_TRUE(text.data() >= c.text.constData() && text.end() <= c.text.constEnd())
                << c.name << ": the text is the file's own, not a copy";
        }
    }
}

TEST(RecordingJson, LargeFileFailsWithItsFirstBadItem)
{
    // Large enough to be read on several threads: whichever reads it, the file fails as a
    // whole with the error of its first bad item, and reads whole without one.
    QList<MacRecordingItem> items;
    // 3000 items with a run size of 64 give (3000 + 63) / 64 = 47 runs, the last holding 56 items.
    for (int i = 0; i < 3000; ++i) {
        MacRecordingItem item = expectedMinimalItem();
        item.title = QStringLiteral("item %1").arg(i);
        items.append(item);
    }
    const QByteArray file = encodeRecordingLibrary(items).bytes;
    const auto decoded = decodeRecordingLibrary(QByteArrayView(file), 64);
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_EQ(decoded.value().items, items);
    EXPECT_EQ(decoded.value().writtenRuns.size(), (3000 + 63) / 64);

    // Item 2900 gets an unquoted state, which is a syntax error late in the file.
    QByteArray broken = withItemChanged(file, QStringLiteral("item 2900"),
                                        [](QByteArray& text) { text.replace("\"pending\"", "pending"); });
    // Item 700 gets an unknown state, the earliest error in file order.
    broken = withItemChanged(broken, QStringLiteral("item 700"),
                             [](QByteArray& text) { text.replace("\"pending\"", "\"done\""); });
    // Item 1800 has every double quote turned into a single quote, which is another syntax error.
    broken = withItemChanged(broken, QStringLiteral("item 1800"), [](QByteArray& text) { text.replace("\"", "'"); });
    // Repeated because threads can finish in any order. Every attempt must still report item 700,
    // the first bad item, rather than whichever error was found first.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto failed = decodeRecordingLibrary(QByteArrayView(broken), 64);
        ASSERT_FALSE(failed.hasValue());
        EXPECT_EQ(failed.error().path, QStringLiteral("[700].syncState"));
    }
}

TEST(RecordingJson, TextsThatLookLikeJsonReadBackUnchanged)
{
    // Titles made of brackets, commas, quotes and backslashes must survive a round trip. Doubled
    // in the note text, they check that string contents never end an item or a run early.
    const QString texts[] = {
        QStringLiteral("], {\"id\": 1}, ["), QStringLiteral("\\"), QStringLiteral("\\\""), QStringLiteral("{[,]}"),
        QStringLiteral("line\nbreak\ttab"), QStringLiteral("会议 \u2028 😀"), QStringLiteral("\"")};
    QList<MacRecordingItem> items;
    for (const QString& text : texts) {
        MacRecordingItem item = expectedFullItem();
        item.title = text;
        item.liveNotes[0].text = text + text;
        items.append(item);
    }
    const auto decoded = decodeRecordingLibrary(encodeRecordingLibrary(items).bytes);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().describe().toStdString();
    EXPECT_EQ(decoded.value(), items);
}

TEST(RecordingJson, WritesUpperCaseUuidsAndWholeSecondDates)
{
    // The ids are given in lower case and the dates carry 700 and 999 milliseconds, so the
    // writer's normal forms show.
    MacRecordingItem item(uuid("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"), "Standup", utc(2025, 3, 14, 9, 26, 53, 700),
                          61.0, "x.m4a", MacSyncDestination::personalICloud(), std::nullopt, std::nullopt, true,
                          true, std::nullopt, {}, {}, MacSyncState::pending, std::nullopt, std::nullopt);
    item.liveNotes.append(MacLiveNote{uuid("0a1b2c3d-4e5f-4061-8273-a4b5c6d7e8f9"), 3.0, QString(),
                                      utc(2025, 3, 14, 9, 26, 56, 999)});

    const QJsonObject written = writtenArray({item}).at(0).toObject();
    EXPECT_EQ(written.value("id").toString(), QStringLiteral("9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D"));
    // 53.700 seconds is written as 53, so milliseconds are dropped, not rounded.
    EXPECT_EQ(written.value("createdAt").toString(), QStringLiteral("2025-03-14T09:26:53Z"));
    const QJsonObject note = written.value("liveNotes").toArray().at(0).toObject();
    EXPECT_EQ(note.value("id").toString(), QStringLiteral("0A1B2C3D-4E5F-4061-8273-A4B5C6D7E8F9"));
    // 56.999 is written as 56, which confirms truncation.
    EXPECT_EQ(note.value("createdAt").toString(), QStringLiteral("2025-03-14T09:26:56Z"));

    const auto reread = decodeItems(writtenArray({item}));
    ASSERT_EQ(reread.size(), 1);
    // Reading back yields the whole-second date, so the milliseconds are lost for good.
    EXPECT_EQ(reread[0].createdAt, utc(2025, 3, 14, 9, 26, 53));
}

TEST(RecordingJson, DateInAnotherZoneIsWrittenInUtc)
{
    // 11:26:53 at +02:00 is 09:26:53 UTC, written with Z.
    const QDateTime plusTwo(QDate(2025, 3, 14), QTime(11, 26, 53), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(internetDateText(plusTwo), QStringLiteral("2025-03-14T09:26:53Z"));
    // An invalid date has no text, which is why the writer leaves such an item out.
    EXPECT_FALSE(internetDateText(QDateTime()).has_value());
}

TEST(RecordingJson, ValuesThatCannotBeReadBackAreNotWrittenAndKeepNoOtherItemOut)
{
    // Qt would write these as null, and the file would then fail to read at the next launch.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // NaN and infinity have no JSON form.
        MacRecordingItem item = expectedMinimalItem();
        item.duration = bad;
        const auto alone = encodeRecordingLibrary({item});
        // The item is reported in leftOut, and the file is written as an empty array that still
        // reads.
        EXPECT_EQ(alone.leftOut.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(alone.bytes).array(), QJsonArray());

        MacRecordingItem withNote = expectedFullItem();
        withNote.liveNotes[1].elapsedSeconds = bad;
        // The bad value sits in a nested note of the middle item.
        const auto among = encodeRecordingLibrary({expectedMinimalItem(), withNote, expectedFullItem()});
        ASSERT_EQ(among.leftOut.size(), 1);
        // The path uses the item's index in the input list and the note's index in its array.
        EXPECT_EQ(among.leftOut.first().path, QStringLiteral("[1].liveNotes[1].elapsedSeconds"));
        const auto written = decodeRecordingLibrary(among.bytes);
        ASSERT_TRUE(written.hasValue());
        // The items on either side are written and read back in order.
        EXPECT_EQ(written.value(), QList<MacRecordingItem>({expectedMinimalItem(), expectedFullItem()}));
    }
    MacRecordingItem undated = expectedMinimalItem();
    // A default QDateTime is invalid, so this item is left out too.
    undated.createdAt = QDateTime();
    EXPECT_EQ(encodeRecordingLibrary({undated}).leftOut.size(), 1);
}

TEST(RecordingJson, DestinationIdentityAndEquality)
{
    const auto sales = MacSyncDestination::team("42", "Sales");
    // The team id is prefixed with "team-".
    EXPECT_EQ(sales.id(), QStringLiteral("team-42"));
    EXPECT_EQ(MacSyncDestination::personalICloud().id(), QStringLiteral("personal-icloud"));
    EXPECT_EQ(sales, MacSyncDestination::team("42", "Sales"));
    // Equal destinations must hash alike, so they can serve as keys in Qt hashed containers.
    EXPECT_EQ(qHash(sales), qHash(MacSyncDestination::team("42", "Sales")));
    EXPECT_NE(sales, MacSyncDestination::team("42", "Support"));
    // A team with an empty id and name is still a team, and differs from the personal case.
    EXPECT_NE(MacSyncDestination::team("", ""), MacSyncDestination::personalICloud());
}

TEST(RecordingJson, SyncStateRawValues)
{
    // Each state's raw value must parse back to the same state.
    for (auto state : {MacSyncState::pending, MacSyncState::transcribing, MacSyncState::syncing, MacSyncState::synced,
                       MacSyncState::failed})
        EXPECT_EQ(syncStateFromRawValue(rawValue(state)), state);
    EXPECT_EQ(rawValue(MacSyncState::transcribing), QStringLiteral("transcribing"));
    // Unknown, empty, differently cased or padded text gives no state, so the match is exact and
    // nothing is trimmed.
    for (const char* unknown : {"", "Synced", "synced ", "uploading"})
        EXPECT_FALSE(syncStateFromRawValue(QLatin1String(unknown)).has_value()) << unknown;
}
