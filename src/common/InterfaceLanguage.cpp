/*
 * Chooses between Chinese and English wording and builds a language_TERRITORY locale identifier,
 * both from the locale environment variables as they stand at each call.
 */
#include "common/InterfaceLanguage.h"

#include <QLocale>

namespace corvandle {

namespace {

// The locale that messages follow: the first of LC_ALL, LC_MESSAGES and LANG that is
// set, else Qt's system locale.
QString environmentLocaleName()
{
    // The first variable that is set and non-empty wins, so LC_ALL overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString locale = QString::fromLocal8Bit(qgetenv(variable));
        if (!locale.isEmpty())
            return locale;
    }
    return QLocale::system().name();
}

} // namespace

bool prefersChinese(const QStringList& preferredLanguages, const QString& localeIdentifier)
{
    const QString& chosen = preferredLanguages.isEmpty() ? localeIdentifier : preferredLanguages.first();
    return chosen.toLower().startsWith(QLatin1String("zh"));
}

bool prefersChinese()
{
    const QStringList languages =
        QString::fromLocal8Bit(qgetenv("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return prefersChinese(languages, environmentLocaleName());
}

QString localeIdentifier(const QString& localeName, bool chinese)
{
    if (!localeName.isEmpty()) {
        const QLocale locale(localeName);
        // A name that Qt reads as the C language, such as "C", falls back to the interface
        // language's identifier.
        if (locale.language() != QLocale::C)
            return locale.name();
    }
    return chinese ? QStringLiteral("zh_CN") : QStringLiteral("en_US");
}

QString localeIdentifier()
{
    return localeIdentifier(environmentLocaleName(), prefersChinese());
}

} // namespace corvandle
