#include "integration/LinkScanner.h"

namespace corvandle::integration {

namespace {

bool endsRun(QChar c)
{
    return c.isSpace() || c == u'"' || c == u'<' || c == u'>';
}

bool isTrailingPunctuation(QChar c)
{
    static const QString kTrailing = QStringLiteral(".,;:!?'\")]>");
    return kTrailing.contains(c);
}

bool isHostCharacter(QChar c)
{
    // Only ASCII letters and digits count, so a host ends before any non-ASCII letter.
    return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'.';
}

QStringView withoutTrailingPunctuation(QStringView text)
{
    // Strips repeatedly: "example.com)." loses both ')' and '.'.
    while (!text.isEmpty() && isTrailingPunctuation(text.back()))
        text.chop(1);
    return text;
}

// Where a link with a scheme or a "www." prefix starts inside `run`, or -1.
// "www." counts only at the start of a word, so "awww.example" is no link.
qsizetype linkStart(QStringView run, bool* hasScheme)
{
    const qsizetype http = run.indexOf(u"http://", 0, Qt::CaseInsensitive);
    const qsizetype https = run.indexOf(u"https://", 0, Qt::CaseInsensitive);
    qsizetype scheme = -1;
    if (http >= 0 && (https < 0 || http < https))
        scheme = http;
    else if (https >= 0)
        scheme = https;

    qsizetype www = -1;
    for (qsizetype from = 0;;) {
        const qsizetype at = run.indexOf(u"www.", from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (at == 0 || !run.at(at - 1).isLetterOrNumber()) {
            www = at;
            break;
        }
        from = at + 1;
    }
    if (scheme >= 0 && (www < 0 || scheme <= www)) {
        *hasScheme = true;
        return scheme;
    }
    *hasScheme = false;
    return www;
}

// An address without a scheme: "host" or "host/...", the host made of letters,
// digits, '-' and at least one '.', carrying one of `domains`.
bool isSchemelessMeetingLink(QStringView candidate, const QStringList& domains)
{
    qsizetype hostEnd = 0;
    while (hostEnd < candidate.size() && isHostCharacter(candidate.at(hostEnd)))
        ++hostEnd;
    // The host must run to the end or stop at a '/'. "zoom.us:443" is rejected at the ':'.
    if (hostEnd == 0 || (hostEnd < candidate.size() && candidate.at(hostEnd) != u'/'))
        return false;
    const QString host = candidate.first(hostEnd).toString().toLower();
    if (!host.contains(u'.') || host.startsWith(u'.') || host.startsWith(u'-'))
        return false;
    for (const QString& domain : domains) {
        // A plain substring test: the domain "zoom.us" also matches the host "acme.zoom.us".
        if (host.contains(domain))
            return true;
    }
    return false;
}

void scanRun(QStringView run, const QStringList& domains, QList<QUrl>* links)
{
    // E-mail addresses and mailto links carry hosts too, but are no web links.
    if (run.startsWith(u"mailto:", Qt::CaseInsensitive))
        return;
    bool hasScheme = false;
    const qsizetype start = linkStart(run, &hasScheme);
    if (start >= 0) {
        // "someone@www.example.com" is an e-mail address.
        if (!hasScheme && run.first(start).contains(u'@'))
            return;
        const QStringView text = withoutTrailingPunctuation(run.sliced(start));
        const QUrl url(hasScheme ? text.toString() : QStringLiteral("http://") + text.toString(),
                       QUrl::TolerantMode);
        if (url.isValid() && !url.host().isEmpty())
            links->append(url);
        return;
    }
    QStringView candidate = run;
    // Leading punctuation such as '(' is skipped before the host is read.
    while (!candidate.isEmpty() && !candidate.front().isLetterOrNumber())
        candidate = candidate.sliced(1);
    candidate = withoutTrailingPunctuation(candidate);
    // An '@' anywhere marks an e-mail address, which is never a link.
    if (candidate.contains(u'@') || !isSchemelessMeetingLink(candidate, domains))
        return;
    const QUrl url(QStringLiteral("https://") + candidate.toString(), QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty())
        links->append(url);
}

} // namespace

QList<QUrl> findLinks(const QString& text, const QStringList& schemelessHostDomains)
{
    QList<QUrl> links;
    const QStringView all(text);
    qsizetype runStart = 0;
    // i runs one past the end, so the last run is scanned even without a separator after it. Empty
    // runs between two separators are skipped.
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && !endsRun(all.at(i)))
            continue;
        if (i > runStart)
            scanRun(all.sliced(runStart, i - runStart), schemelessHostDomains, &links);
        runStart = i + 1;
    }
    return links;
}

} // namespace corvandle::integration
