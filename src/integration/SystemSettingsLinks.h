#pragma once

// Opens the settings page behind one of the program's settings links. The link
// texts are the ones the views pass (the privacy pages of the microphone, the
// screen and system audio recording, the calendars); each maps to the desktop
// settings programs that show the matching page, and the first one installed
// is started directly (program and arguments, never through a shell). The
// desktop's own programs come first (XDG_CURRENT_DESKTOP), then those of no
// desktop, then other desktops' programs that run anywhere; a control centre
// that refuses to run outside its desktop is tried only there. With none
// installed nothing opens, and the caller says what to open instead. Any other
// text is opened as a URL; a text that is no URL opens nothing.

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
    // desktop's handler (nothing without a GUI application). `desktops` are the
    // names of the running desktop, most specific first, as XDG_CURRENT_DESKTOP
    // lists them ("ubuntu:GNOME"); by default read from the environment.
    explicit SystemSettingsLinks(UrlOpener openUrl = desktopUrlOpener(),
                                 QStringList desktops = currentDesktops());

    // Main thread; returns at once (the program is started detached). False
    // when nothing was started: none of a settings link's programs is installed
    // (or starts), or a text that is no URL, or a URL nothing took.
    bool open(const QString& linkText) const;

    // The settings programs for a link on `desktops`, in the order they are
    // tried; empty for any other text.
    static std::vector<SettingsProgram> candidates(const QString& linkText, const QStringList& desktops);

    static UrlOpener desktopUrlOpener();
    static QStringList currentDesktops();

private:
    UrlOpener m_openUrl;
    QStringList m_desktops;
};

} // namespace corvandle::integration
