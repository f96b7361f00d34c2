#include "integration/SystemSettingsLinks.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace corvandle::integration {

namespace {

struct LinkPrograms {
    const char* link;
    std::vector<SettingsProgram> programs;
};

// GNOME, then KDE Plasma, then the desktop-independent mixer. Where the desktop
// has no privacy switch of its own, the page that controls the device is shown:
// system audio is what the output device plays, so both audio links lead to the
// sound settings (pavucontrol's tabs: 3 output devices, 4 input devices).
const std::vector<LinkPrograms>& linkTable()
{
    static const std::vector<LinkPrograms> table = {
        {SystemSettingsLinks::kMicrophonePrivacyLink,
         {{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
          {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
          {QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}}}},
        {SystemSettingsLinks::kScreenCapturePrivacyLink,
         {{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
          {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
          {QStringLiteral("pavucontrol"), {QStringLiteral("--tab=3")}}}},
        {SystemSettingsLinks::kCalendarsPrivacyLink,
         {{QStringLiteral("gnome-control-center"), {QStringLiteral("online-accounts")}},
          {QStringLiteral("systemsettings"), {QStringLiteral("kcm_kaccounts")}}}},
    };
    return table;
}

} // namespace

SystemSettingsLinks::SystemSettingsLinks(UrlOpener openUrl)
    : m_openUrl(std::move(openUrl))
{
}

SystemSettingsLinks::UrlOpener SystemSettingsLinks::desktopUrlOpener()
{
    return [](const QUrl& url) {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(url);
    };
}

std::vector<SettingsProgram> SystemSettingsLinks::candidates(const QString& linkText)
{
    for (const LinkPrograms& row : linkTable()) {
        if (linkText == QLatin1String(row.link))
            return row.programs;
    }
    return {};
}

void SystemSettingsLinks::open(const QString& linkText) const
{
    const std::vector<SettingsProgram> programs = candidates(linkText);
    for (const SettingsProgram& candidate : programs) {
        const QString program = QStandardPaths::findExecutable(candidate.program);
        if (!program.isEmpty() && QProcess::startDetached(program, candidate.arguments))
            return;
    }
    // A settings link is no web address: with none of its programs installed
    // there is nothing to open (a URL handler would only report an unknown scheme).
    if (!programs.empty())
        return;
    const QUrl url(linkText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // As with any link the user follows, whether something opened is not reported.
    if (m_openUrl)
        m_openUrl(url);
}

} // namespace corvandle::integration
