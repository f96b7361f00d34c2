#include "account/CallbackSchemeRegistration.h"

#include "account/BrowserSignInProtocol.h"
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
#include <utility>

namespace corvandle::account {

namespace {

bool isValidScheme(const QString& scheme)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    return pattern.match(scheme).hasMatch();
}

QString handlerType(const QString& scheme)
{
    return QStringLiteral("x-scheme-handler/") + scheme.toLower();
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
        if (entries.contains(kOwnEntryName))
            handled.insert(line.left(equals));
    }
    for (const QString& scheme : schemes) {
        if (!handled.contains(handlerType(scheme)))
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

// Whether the program that an Exec value starts is there: a path to an
// executable file, or a name found on PATH (as the desktop looks it up).
bool startsAnExistingProgram(const QString& exec)
{
    const auto arguments = splitExecValue(exec);
    if (!arguments || arguments->isEmpty())
        return false;
    const QString program = arguments->first();
    if (!program.contains(u'/'))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo file(program);
    return file.isAbsolute() && file.isFile() && file.isExecutable();
}

// Whether the installed entry the desktop reads (the first of the name in the
// folders' order: it hides the others) starts an existing program for every
// scheme.
bool installedEntryTakesCallbacks(const EntryFolders& folders, const QStringList& schemes)
{
    QStringList order{folders.user};
    order += folders.installed;
    for (const QString& folder : std::as_const(order)) {
        const std::optional<QByteArray> text = fileContents(folder + u'/' + kInstalledEntryName);
        if (!text)
            continue;
        const QHash<QString, QString> values = desktopEntryValues(QString::fromUtf8(*text));
        // Hidden: the entry counts as deleted, and with it the ones it hides.
        if (values.value(QStringLiteral("Hidden")) == QLatin1String("true"))
            return false;
        const QStringList types = values.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
        const bool takesEveryScheme =
            std::all_of(schemes.cbegin(), schemes.cend(),
                        [&](const QString& scheme) { return types.contains(handlerType(scheme)); });
        return takesEveryScheme && startsAnExistingProgram(values.value(QStringLiteral("Exec")));
    }
    return false;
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

QStringList signInCallbackSchemes(const BuildSettings& settings)
{
    return {kAppleCallbackScheme, settings.googleCallbackScheme};
}

Expected<QString, QString> desktopEntryFromTemplate(const QString& templateText, const QString& executable,
                                                    const QStringList& schemes)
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
        mimeTypes += handlerType(scheme) + u';';
    }
    QString entry = templateText;
    entry.replace(QStringLiteral("@EXEC@"), quoteExecArgument(executable));
    entry.replace(QStringLiteral("@MIME_TYPES@"), mimeTypes);
    return entry;
}

Expected<QString, QString> callbackDesktopEntry(const QString& executable, const QStringList& schemes)
{
    QFile templateFile(QStringLiteral(":/corvandle/account/corvandle-callback.desktop.in"));
    if (!templateFile.open(QIODevice::ReadOnly))
        return unexpected(QStringLiteral("The desktop entry template is missing from the program."));
    return desktopEntryFromTemplate(QString::fromUtf8(templateFile.readAll()), executable, schemes);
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
    bool indexStale = false;
    // Earlier versions wrote their own entry under the installed name, where it
    // hid an installed entry from the menus, and may point into a build folder
    // deleted since.
    const QString earlier = dir + u'/' + kInstalledEntryName;
    if (const auto text = fileContents(earlier); text && isOurEntry(*text)) {
        if (!QFile::remove(earlier))
            return unexpected(
                QStringLiteral("An earlier desktop entry of the program could not be removed."));
        indexStale = true;
    }

    const QString path = dir + u'/' + kOwnEntryName;
    const std::optional<QByteArray> present = fileContents(path);
    if (installedEntryTakesCallbacks(folders, schemes)) {
        if (present) {
            if (!QFile::remove(path))
                return unexpected(QStringLiteral("The program's own desktop entry could not be removed."));
            indexStale = true;
        }
        if (indexStale)
            refreshHandlerIndex(dir);
        return CallbackHandler::Installed;
    }

    if (!QDir().mkpath(dir))
        return unexpected(QStringLiteral("The folder for desktop entries cannot be created."));
    const QByteArray bytes = entry->toUtf8();
    if (present != bytes) {
        // Atomic: the browser may look the entry up at any moment.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return unexpected(QStringLiteral("The desktop entry could not be written."));
        indexStale = true;
    }
    // Also for an unchanged entry: an index built before it existed, or rebuilt
    // by something else since, would never hand the callback to this program.
    if (indexStale || !indexHandsOverEveryScheme(dir, schemes))
        refreshHandlerIndex(dir);
    return CallbackHandler::Ours;
}

} // namespace corvandle::account
