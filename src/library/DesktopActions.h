#pragma once

// What the recording rows ask of the desktop: show a file, open a folder or a web
// address, put text on the clipboard. Implementations: FreedesktopDesktopActions.
// Main thread; every call returns at once and reports nothing.

#include <QString>
#include <QUrl>

namespace corvandle::library {

class DesktopActions {
public:
    virtual ~DesktopActions() = default;

    // Shows the file selected in the file manager, or, when no file manager takes
    // that request, opens the folder that holds it.
    virtual void revealFile(const QString& filePath) = 0;
    virtual void openFolder(const QString& folderPath) = 0;
    // Opens a web address in the default browser.
    virtual void openUrl(const QUrl& url) = 0;
    // Replaces the clipboard's contents with the plain text.
    virtual void setClipboardText(const QString& text) = 0;
};

} // namespace corvandle::library
