/*
 * Manages this program's XDG autostart entry: builds its text, writes it, reads it back and
 * removes it. entryPath resolves the file at each call; entryText checks the executable path and
 * fills in the Exec line; status parses the file with desktopEntryValues and uses startsOurProgram
 * to compare its Exec with m_executable before judging the enabled keys. registerItem writes
 * through QSaveFile, and unregisterItem removes the file only when status() recognises it as this
 * program's.
 */
#include "integration/XdgAutostartLoginItem.h"

#include "common/DesktopEntry.h"
#include "common/ProgramArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvandle::integration {

namespace {

const QString kEntryFileName = QStringLiteral("corvandle.desktop");

// Case is ignored, so "False" and "TRUE" count; any other value, empty included, matches neither
// test, so a missing key changes nothing in status().
bool isFalse(const QString& value)
{
    return value.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0;
}

bool isTrue(const QString& value)
{
    return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// Two spellings of one program: symbolic links and "/./" resolved where the
// files exist, the plain text otherwise.
QString comparablePath(const QString& path)
{
    // canonicalFilePath is empty for a file that does not exist; then cleanPath folds the text
    // alone, e.g. "/opt/./app/../bin/c" becomes "/opt/bin/c".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executable, QString autostartDir)
    : m_executable(std::move(executable))
    , m_autostartDir(std::move(autostartDir))
{
}

QString XdgAutostartLoginItem::runningExecutable()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty())
        return appImage;
    // Where the link cannot be read, symLinkTarget is empty and Qt's own idea of the executable
    // path is used.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return self.isEmpty() ? QCoreApplication::applicationFilePath() : self;
}

QString XdgAutostartLoginItem::entryPath() const
{
    // E.g. a config location of ~/.config gives ~/.config/autostart/corvandle.desktop.
    const QString dir = m_autostartDir.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart")
        : m_autostartDir;
    return dir + u'/' + kEntryFileName;
}

Expected<QString, QString> XdgAutostartLoginItem::entryText(const QString& executable)
{
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable))
        return unexpected(QStringLiteral("The program's path is not absolute."));
    // A newline in the path, for example, would end the Exec line early and start a new key in the
    // entry.
    for (const QChar c : executable) {
        if (c.category() == QChar::Other_Control)
            return unexpected(QStringLiteral("The program's path holds a control character."));
    }
    // Desktop launchers (GLib's among them) refuse a program path with "%", so
    // such an entry would never start anything.
    if (executable.contains(u'%'))
        return unexpected(QStringLiteral("The program's path holds \"%\", which a login entry cannot start."));

    // quoteExecArgument puts the path into Exec syntax, so spaces in it survive; the login-item
    // argument follows it.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.4\n"
                          "Name=Corvandle\n"
                          "Comment=Meeting recorder\n"
                          "Exec=%1 %2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoteExecArgument(executable), QString::fromLatin1(kLoginItemArgument));
}

bool XdgAutostartLoginItem::startsOurProgram(const QString& exec) const
{
    // A value splitExecValue rejects, or an empty one, cannot name our program.
    const auto arguments = splitExecValue(exec);
    if (!arguments || arguments->isEmpty())
        return false;
    QString program = arguments->first();
    // Only the first Exec word is compared, and a bare name is looked up on PATH; a name not found
    // gives empty and thus false.
    if (!QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    return !program.isEmpty() && comparablePath(program) == comparablePath(m_executable);
}

LoginItemStatus XdgAutostartLoginItem::status() const
{
    // Checks run in order: no file is NotRegistered; unreadable or foreign is NotFound; ours with
    // Hidden=true or X-GNOME-Autostart-enabled=false is NotRegistered; else Enabled.
    QFile file(entryPath());
    if (!file.exists())
        return LoginItemStatus::NotRegistered;
    if (!file.open(QIODevice::ReadOnly))
        return LoginItemStatus::NotFound;
    const auto values = desktopEntryValues(QString::fromUtf8(file.readAll()));
    if (values.value(QStringLiteral("Type")) != u"Application" || !startsOurProgram(values.value(QStringLiteral("Exec"))))
        return LoginItemStatus::NotFound;
    if (isTrue(values.value(QStringLiteral("Hidden"))) || isFalse(values.value(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return LoginItemStatus::NotRegistered;
    return LoginItemStatus::Enabled;
}

Expected<void, QString> XdgAutostartLoginItem::registerItem()
{
    // Validation comes before the folder is created, so a rejected path leaves the disk untouched.
    auto text = entryText(m_executable);
    if (!text)
        return unexpected(text.error());
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return unexpected(QStringLiteral("The autostart folder cannot be created."));
    // Atomic: the session reads the folder at login, which may come at any moment
    // (a crash or power loss mid-write must not leave half an entry).
    QSaveFile file(path);
    const QByteArray bytes = text->toUtf8();
    // A short write counts as failure; without commit QSaveFile discards its temporary, so any
    // earlier entry stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return unexpected(QStringLiteral("The autostart entry could not be written."));
    return {};
}

Expected<void, QString> XdgAutostartLoginItem::unregisterItem()
{
    const QString path = entryPath();
    // No file is success, so unregistering twice is harmless.
    if (!QFile::exists(path))
        return {};
    const LoginItemStatus current = status();
    // This also covers an entry that exists but cannot be read, which status() reports as NotFound
    // too.
    if (current == LoginItemStatus::NotFound)
        return unexpected(QStringLiteral("The autostart entry belongs to another program."));
    if (!QFile::remove(path))
        return unexpected(QStringLiteral("The autostart entry could not be removed."));
    return {};
}

} // namespace corvandle::integration
