/*
 * Looks up interface texts by key in a fixed table with a linear search. It returns the English or
 * the Chinese text, chosen by prefersChinese() at each call. The format functions check the key
 * first, then fill "%1" in the chosen text.
 */
#include "library/LocalizedText.h"

#include "library/SharedTexts.h"

#include <QLocale>

namespace corvandle::library {

namespace {

// One key with its text in both languages, all UTF-8 literals with static lifetime.
struct Entry {
    const char* key;
    const char* english;
    const char* chinese;
};

// UTF-8 texts. The interface adds its own keys here.
constexpr Entry kEntries[] = {
    {"calendar.now", "Now", "正在进行"},
    {"calendar.inMinutes", "In %1 min", "%1 分钟后"},
    {"calendar.inHours", "In %1 h", "%1 小时后"},
    {"notes.bookmarked", "Bookmark", "书签"},
    {"notif.action.startRecording", "Start Recording", "开始录音"},
    {"notif.meetingDetected.title", "%1 call detected", "检测到 %1 通话"},
    {"notif.meetingDetected.body", "Record this meeting with Corvandle?", "要用 Corvandle 录下这场会议吗？"},
    {"notif.preMeeting.title", "%1 starts soon", "%1 即将开始"},
    {"notif.preMeeting.body", "Click to start recording.", "点击开始录音。"},
    {"recording.recoveredTitle", "Recovered recording", "恢复的录音"},
};

// Returns a pointer into the static table, valid for the whole run; nullptr when no key matches.
const Entry* find(const QString& key)
{
    for (const Entry& entry : kEntries) {
        if (key == QLatin1String(entry.key))
            return &entry;
    }
    return nullptr;
}

} // namespace

QString localizedText(const QString& key)
{
    const Entry* entry = find(key);
    if (!entry)
        return key;
    // The table holds UTF-8, hence fromUtf8 rather than a Latin-1 conversion.
    return QString::fromUtf8(prefersChinese() ? entry->chinese : entry->english);
}

QString localizedFormat(const QString& key, qint64 argument)
{
    // Without this check arg() would run on the key itself.
    if (!find(key))
        return key;
    // The default QLocale formats the number, so 5 gives "In 5 min" and large values get the
    // locale's digits and grouping.
    return localizedText(key).arg(QLocale().toString(argument));
}

QString localizedFormat(const QString& key, const QString& argument)
{
    if (!find(key))
        return key;
    return localizedText(key).arg(argument);
}

} // namespace corvandle::library
