#pragma once

// DesktopActions that only remember what they were asked, in order.

#include "library/DesktopActions.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace corvandle::test {

class FakeDesktopActions final : public library::DesktopActions {
public:
    struct Call {
        enum class Kind { RevealFile, OpenFolder, OpenUrl, SetClipboardText };
        Kind kind;
        // The path, the address in its encoded form, or the text.
        QString argument;

        friend bool operator==(const Call&, const Call&) = default;
    };

    void revealFile(const QString& filePath) override { calls.append({Call::Kind::RevealFile, filePath}); }
    void openFolder(const QString& folderPath) override { calls.append({Call::Kind::OpenFolder, folderPath}); }
    void openUrl(const QUrl& url) override
    {
        calls.append({Call::Kind::OpenUrl, QString::fromUtf8(url.toEncoded())});
    }
    void setClipboardText(const QString& text) override { calls.append({Call::Kind::SetClipboardText, text}); }

    QList<Call> calls;
};

} // namespace corvandle::test
