#include "account/CallbackSchemeRegistration.h"

#include "common/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace corvandle::account {

namespace {

const QString kEntryFileName = QStringLiteral("corvandle.desktop");

bool isValidScheme(const QString& scheme)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    return pattern.match(scheme).hasMatch();
}

// Whether the folder's handler index ("mimeinfo.cache") sends every scheme to
// our entry. GIO and xdg-open resolve schemes through it only.
bool indexHandsOverEveryScheme(const QString& dir, const QStringList& schemes)
{
    QFile index(dir + QStringLiteral("/mimeinfo.cache"));
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QSet<QString> handled;
    while (!index.atEnd()) {
        const QString line = QString::fromUtf8(index.readLine()).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringList entries = line.mid(equals + 1).split(u';', Qt::SkipEmptyParts);
        if (entries.contains(kEntryFileName))
            handled.insert(line.left(equals));
    }
    for (const QString& scheme : schemes) {
        if (!handled.contains(QStringLiteral("x-scheme-handler/") + scheme.toLower()))
            return false;
    }
    return true;
}

std::optional<QByteArray> fileContents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Written by the program for itself (callbackDesktopEntry), not installed.
bool isOurEntry(const QByteArray& text)
{
    return desktopEntryValues(QString::fromUtf8(text)).value(QStringLiteral("X-Corvandle-CallbackHandler"))
        == QLatin1String("true");
}

// Rebuilds the folder's handler index in the background; nothing depends on its
// outcome (without the tool the desktop may still read the entries themselves).
void refreshHandlerIndex(const QString& dir)
{
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!updater.isEmpty())
        QProcess::startDetached(updater, {dir});
}

} // namespace

Expected<QString, QString> callbackDesktopEntry(const QString& executable, const QStringList& schemes)
{
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable))
        return unexpected(QStringLiteral("The program's path is not absolute."));
    for (const QChar c : executable) {
        if (c.category() == QChar::Other_Control)
            return unexpected(QStringLiteral("The program's path holds a control character."));
    }
    QString mimeTypes;
    for (const QString& scheme : schemes) {
        if (!isValidScheme(scheme))
            return unexpected(QStringLiteral("\"%1\" is not a valid URL scheme.").arg(scheme));
        mimeTypes += QStringLiteral("x-scheme-handler/") + scheme.toLower() + u';';
    }

    QFile templateFile(QStringLiteral(":/corvandle/account/corvandle.desktop.in"));
    if (!templateFile.open(QIODevice::ReadOnly))
        return unexpected(QStringLiteral("The desktop entry template is missing from the program."));
    QString entry = QString::fromUtf8(templateFile.readAll());
    entry.replace(QStringLiteral("@EXEC@"), quoteExecArgument(executable));
    entry.replace(QStringLiteral("@MIME_TYPES@"), mimeTypes);
    return entry;
}

EntryFolders EntryFolders::fromEnvironment()
{
    EntryFolders folders;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    folders.user = user + QStringLiteral("/applications");
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (data != user)
            folders.installed.append(data + QStringLiteral("/applications"));
    }
    return folders;
}

Expected<CallbackHandler, QString> installCallbackSchemeHandler(const QString& executable, const QStringList& schemes,
                                                                const EntryFolders& folders)
{
    auto entry = callbackDesktopEntry(executable, schemes);
    if (!entry)
        return unexpected(entry.error());

    const QString dir = folders.user;
    const QString path = dir + u'/' + kEntryFileName;
    const std::optional<QByteArray> present = fileContents(path);
    // Installed into the user's own folder (an install prefix of ~/.local).
    if (present && !isOurEntry(*present))
        return CallbackHandler::Installed;
    const bool installedElsewhere = std::any_of(folders.installed.cbegin(), folders.installed.cend(),
                                                [](const QString& folder) {
                                                    return QFileInfo::exists(folder + u'/' + kEntryFileName);
                                                });
    if (installedElsewhere) {
        if (present) {
            if (!QFile::remove(path))
                return unexpected(QStringLiteral("The program's own desktop entry could not be removed."));
            refreshHandlerIndex(dir);
        }
        return CallbackHandler::Installed;
    }

    if (!QDir().mkpath(dir))
        return unexpected(QStringLiteral("The folder for desktop entries cannot be created."));
    const QByteArray bytes = entry->toUtf8();
    const bool unchanged = present == bytes;
    if (!unchanged) {
        // Atomic: the browser may look the entry up at any moment.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return unexpected(QStringLiteral("The desktop entry could not be written."));
    }
    // Also for an unchanged entry: an index built before it existed, or rebuilt
    // by something else since, would never hand the callback to this program.
    if (!unchanged || !indexHandsOverEveryScheme(dir, schemes))
        refreshHandlerIndex(dir);
    return CallbackHandler::Ours;
}

} // namespace corvandle::account
