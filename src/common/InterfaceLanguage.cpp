#include "common/InterfaceLanguage.h"

#include <QLocale>

namespace corvandle {

bool prefersChinese(const QStringList& preferredLanguages, const QString& localeIdentifier)
{
    const QString& chosen = preferredLanguages.isEmpty() ? localeIdentifier : preferredLanguages.first();
    return chosen.toLower().startsWith(QLatin1String("zh"));
}

bool prefersChinese()
{
    const QStringList languages =
        QString::fromLocal8Bit(qgetenv("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = QString::fromLocal8Bit(qgetenv(variable));
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty())
        locale = QLocale::system().name();
    return prefersChinese(languages, locale);
}

} // namespace corvandle
