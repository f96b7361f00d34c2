#pragma once

// DesktopActions on a freedesktop desktop: the file manager's
// org.freedesktop.FileManager1 ShowItems call on the session bus (opening the
// folder instead when no file manager answers it), QDesktopServices for folders
// and web addresses (xdg-open), and the application's clipboard.
//
// Needs a QGuiApplication. The ShowItems call is asynchronous: a file manager that is
// slow to start never holds up the main thread.

#include "library/DesktopActions.h"

#include <QObject>

namespace corvandle::library {

class FreedesktopDesktopActions final : public QObject, public DesktopActions {
    Q_OBJECT

public:
    explicit FreedesktopDesktopActions(QObject* parent = nullptr);

    void revealFile(const QString& filePath) override;
    void openFolder(const QString& folderPath) override;
    void openUrl(const QUrl& url) override;
    void setClipboardText(const QString& text) override;
};

} // namespace corvandle::library
