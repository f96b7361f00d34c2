// The link finder over the texts calendar events carry: plain notes, HTML
// descriptions from online accounts, e-mail addresses and punctuation.

#include "integration/LinkScanner.h"
#include "integration/MacCalendarService.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using corvandle::integration::findLinks;
using corvandle::integration::meetingLinkDomains;

namespace {

TEST(LinkScanner, FindsTheLinksOfATextInOrder)
{
    // The name only labels a failing case. The expected links are compared as text.
    const struct {
        const char* name;
        const char* text;
        QStringList links;
    } cases[] = {
        {"plain https", "Join https://zoom.us/j/123?pwd=abc now", {"https://zoom.us/j/123?pwd=abc"}},
        {"http and order", "a http://example.com/x b https://meet.google.com/abc-defg-hij",
         {"http://example.com/x", "https://meet.google.com/abc-defg-hij"}},
        {"trailing punctuation", "See https://zoom.us/j/1. Or (https://zoom.us/j/2), 'https://zoom.us/j/3'!?",
         {"https://zoom.us/j/1", "https://zoom.us/j/2", "https://zoom.us/j/3"}},
        {"punctuation inside stays", "https://example.com/a,b;c:d?e=f!g", {"https://example.com/a,b;c:d?e=f!g"}},
        {"html description",
         "<p>Join: <a href=\"https://teams.microsoft.com/l/meetup-join/19%3ameeting\">Click here</a></p>"
         "<br>Dial-in: +1 555 0100",
         {"https://teams.microsoft.com/l/meetup-join/19%3Ameeting"}},
        {"html entity text", "&lt;https://whereby.com/room&gt;", {"https://whereby.com/room&gt"}},
        {"link glued to a label", "URL:https://zoom.us/j/7", {"https://zoom.us/j/7"}},
        {"www without a scheme", "Agenda at www.example.com/agenda.", {"http://www.example.com/agenda"}},
        {"www inside a word", "awww.example.com", {}},
        {"scheme-less meeting link", "Zoom: zoom.us/j/555 or us02web.zoom.us/j/6)",
         {"https://zoom.us/j/555", "https://us02web.zoom.us/j/6"}},
        {"scheme-less bare meeting host", "meet.google.com", {"https://meet.google.com"}},
        {"scheme-less other host", "example.com/zoom.us docs.example.org", {}},
        {"mailto", "mailto:host@zoom.us <mailto:x@meet.google.com>", {}},
        {"e-mail addresses", "Ask host@zoom.us or bob@www.example.com", {}},
        {"userinfo in a web link", "https://guest@zoom.us/j/8", {"https://guest@zoom.us/j/8"}},
        {"line breaks end links", "https://zoom.us/j/1\nhttps://zoom.us/j/2\r\n",
         {"https://zoom.us/j/1", "https://zoom.us/j/2"}},
        {"a scheme alone", "https:// and http://", {}},
        {"no links", "Room 4, second floor", {}},
        {"empty", "", {}},
    };
    // meetingLinkDomains() decides which scheme-less hosts count, which is why "zoom.us/j/555" is
    // found and "docs.example.org" is not.
    for (const auto& c : cases) {
        QStringList found;
        // toString() turns each QUrl back into text, so the comparison sees any normalisation the
        // scanner or QUrl applied.
        for (const QUrl& link : findLinks(QString::fromUtf8(c.text), meetingLinkDomains()))
            found.append(link.toString());
        // Streaming the name reports which case failed while the loop goes on with the rest.
        EXPECT_EQ(found, c.links) << c.name;
    }
}

} // namespace
