/*
 * Gives GoogleTest PrintTo overloads so that failed assertions show QString and QByteArray values
 * in quotes and QUrl values in angle brackets.
 */
#pragma once

// Readable GoogleTest failure output for Qt's text types.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << '<' << url.toString().toStdString() << '>';
}
