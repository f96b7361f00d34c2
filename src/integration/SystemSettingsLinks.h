#pragma once

// Opens the settings page behind one of the program's settings links. The link
// texts are the ones the views pass (the privacy pages of the microphone, the
// screen and system audio recording, the calendars); each maps to the desktop
// settings programs that show the matching page, and the first one installed
// is started directly (program and arguments, never through a shell); with none
// installed nothing opens. Any other text is opened as a URL; a text that is no
// URL opens nothing.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace corvandle::integration {

struct SettingsProgram {
    QString program; // looked up on PATH
    QStringList arguments;
};

class SystemSettingsLinks {
public:
    static constexpr const char* kMicrophonePrivacyLink =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
    static constexpr const char* kScreenCapturePrivacyLink =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
    static constexpr const char* kCalendarsPrivacyLink =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars";

    using UrlOpener = std::function<bool(const QUrl&)>;

    // `openUrl` opens what no settings program handles; by default the
    // desktop's handler (nothing without a GUI application).
    explicit SystemSettingsLinks(UrlOpener openUrl = desktopUrlOpener());

    // Main thread; returns at once (the program is started detached).
    void open(const QString& linkText) const;

    // The settings programs for a link, in the order they are tried; empty for
    // any other text.
    static std::vector<SettingsProgram> candidates(const QString& linkText);

    static UrlOpener desktopUrlOpener();

private:
    UrlOpener m_openUrl;
};

} // namespace corvandle::integration
