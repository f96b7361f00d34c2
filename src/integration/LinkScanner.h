#pragma once

// Finds the web links in a piece of free text (an event's location and notes,
// which may be HTML), in text order. It knows three forms:
//   - an address with its scheme: "http://..." or "https://...";
//   - an address that starts with "www.", read as http;
//   - "host/path" (or a bare host) without a scheme, when the host carries one
//     of the domains in `schemelessHostDomains`; read as https.
// A link ends at white space, '"', '<' or '>'; trailing ".,;:!?'\")]>" is not
// part of it. "mailto:" addresses and e-mail addresses are never links.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvandle::integration {

QList<QUrl> findLinks(const QString& text, const QStringList& schemelessHostDomains);

} // namespace corvandle::integration
