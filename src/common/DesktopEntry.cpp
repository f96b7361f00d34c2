/*
 * Turns one argument into Exec-line text and reads it back, in three layers. quoteExecArgument
 * applies Exec quoting, then "%" doubling and string escaping. desktopEntryValues undoes the
 * string escapes for each key of the [Desktop Entry] group, and splitExecValue then undoes the
 * quoting and the "%%". A value written by the first and read through the other two comes back as
 * the same single argument.
 */
#include "common/DesktopEntry.h"

#include <algorithm>
#include <utility>

namespace corvandle {

QString quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    // An empty argument is quoted as well, so that it still stands as an argument of its own.
    const bool needsQuotes =
        argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    QString quoted;
    if (needsQuotes) {
        quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
        // Every backslash is doubled after the Exec quoting, as a string-value escape. For
        // example, a"b becomes "a\"b" and then "a\\"b" in the file; desktopEntryValues reads that
        // back to "a\"b", and splitExecValue reads it back to a"b.
        quoted.replace(u'\\', QStringLiteral("\\\\"));
    } else {
        quoted = argument;
    }
    // "%" is doubled last, whether quoted or not, so 50% becomes 50%% and splitExecValue reads it
    // back as 50%.
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

namespace {

QString unescapeStringValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default:
            // Not a string escape: left for the next level (Exec quoting) to read.
            out += u'\\';
            out += next;
        }
    }
    return out;
}

} // namespace

QHash<QString, QString> desktopEntryValues(const QString& text)
{
    QHash<QString, QString> values;
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header ends the group, so keys count only between "[Desktop Entry]"
            // and the next header.
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed().toString();
        // Localized keys and repeated keys are skipped, so the first plain occurrence wins.
        if (key.contains(u'[') || values.contains(key))
            continue;
        values.insert(key, unescapeStringValue(line.sliced(equals + 1).trimmed()));
    }
    return values;
}

Expected<QStringList, QString> splitExecValue(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
                current += u'%';
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
            continue;
        }
        // A quote may open in the middle of a word, and the word goes on after it: a"b c"d gives
        // the one argument "ab cd", and "" alone gives an empty argument.
        inArgument = true;
        if (c == u'"') {
            quoted = true;
        } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
            current += u'%';
            ++i;
        } else {
            current += c;
        }
    }
    if (quoted)
        return unexpected(QStringLiteral("The Exec value ends inside a quoted argument."));
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace corvandle
