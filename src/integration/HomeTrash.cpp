/*
 * Moves one item into the home trash. It derives the trash folder from XDG_DATA_HOME and makes
 * sure the trash, files and info folders exist. Then it reserves a free name by creating the
 * .trashinfo record exclusively, and only after that renames the item into files/. A failure once
 * the record exists removes the record again.
 */
#include "integration/HomeTrash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace corvandle::integration {

namespace {

QString homeTrashFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The base directory specification ignores a relative value.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    // cleanPath drops a trailing slash, so "/data/" still gives "/data/Trash".
    return QDir::cleanPath(dataHome) + QStringLiteral("/Trash");
}

bool ensureFolder(const QString& path)
{
    const QFileInfo info(path);
    // An existing folder is accepted as it is, with its permissions untouched.
    if (info.isDir())
        return true;
    // Only the user may look into a trash the program creates.
    return QDir().mkpath(path)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

bool moveToHomeTrash(const QString& path)
{
    const QFileInfo item(path);
    // By QFileInfo's reading, a dangling symbolic link does not exist, but it can still be
    // trashed, hence the second test.
    if (!item.isAbsolute() || (!item.exists() && !item.isSymLink()))
        return false;
    const QString trash = homeTrashFolder();
    const QString files = trash + QStringLiteral("/files");
    const QString info = trash + QStringLiteral("/info");
    if (!ensureFolder(trash) || !ensureFolder(files) || !ensureFolder(info))
        return false;

    // The path is percent-encoded with '/' kept, so "/home/a/b c" is stored as "/home/a/b%20c".
    // The date is local time without a zone.
    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QDir::cleanPath(path), "/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1()
        + "\n";
    const QString name = item.fileName();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Names are tried in turn: "x.txt", then "x.txt.1", "x.txt.2" and so on up to "x.txt.999";
        // after that the call gives up.
        const QString trashedName = attempt == 0 ? name : QStringLiteral("%1.%2").arg(name).arg(attempt);
        const QString destination = files + u'/' + trashedName;
        if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink())
            continue;
        // The record is made first and exclusively: it reserves the name
        // against anyone else trashing an item of the same name.
        QFile recordFile(info + u'/' + trashedName + QStringLiteral(".trashinfo"));
        if (!recordFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The open failed because a record of this name already exists, so the next name is
            // tried. Any other open failure ends the call.
            if (recordFile.exists())
                continue;
            return false;
        }
        if (recordFile.write(record) == record.size() && recordFile.flush()) {
            recordFile.close();
            // rename() does not cross file systems. An item on another one fails here, and its
            // record is removed below.
            if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(destination).constData()) == 0)
                return true;
        }
        recordFile.remove();
        return false;
    }
    return false;
}

} // namespace corvandle::integration
