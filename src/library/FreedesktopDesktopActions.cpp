/*
 * Carries out desktop actions on a freedesktop session. Revealing a file asks the file manager's
 * ShowItems method over the session bus. It falls back to opening the file's folder when there is
 * no bus, or when the asynchronous call ends in an error. Folders and URLs go straight to
 * QDesktopServices, and text goes to the GUI clipboard.
 */
#include "library/FreedesktopDesktopActions.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace corvandle::library {

FreedesktopDesktopActions::FreedesktopDesktopActions(QObject* parent) : QObject(parent) {}

void FreedesktopDesktopActions::revealFile(const QString& filePath)
{
    // The folder is worked out up front so the error handler can capture it by value; for
    // "/home/u/a.wav" it is "/home/u".
    const QString folder = QFileInfo(filePath).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id; the empty string passes none.
    call << QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)} << QString();
    // Parenting the watcher to this object deletes it with the object if no reply ever arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        // deleteLater only deletes once control is back in the event loop, so the isError() check
        // below still reads a live watcher.
        watcher->deleteLater();
        if (watcher->isError())
            openFolder(folder);
    });
}

void FreedesktopDesktopActions::openFolder(const QString& folderPath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
}

void FreedesktopDesktopActions::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void FreedesktopDesktopActions::setClipboardText(const QString& text)
{
    // Without a GUI application there is no clipboard to reach.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace corvandle::library
