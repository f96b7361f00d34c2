#include "integration/SystemSettingsLinks.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace corvandle::integration {

namespace {

struct DesktopProgram {
    SettingsProgram start;
    // The desktops whose own program it is (XDG_CURRENT_DESKTOP names); none:
    // it belongs to no desktop.
    QStringList desktops;
    // It refuses to run outside its desktops (GNOME's and Budgie's control
    // centres exit there at once), so it is never tried elsewhere.
    bool onlyOnItsDesktops = false;
};

struct LinkPrograms {
    const char* link;
    std::vector<DesktopProgram> programs;
};

// Where a desktop has no privacy switch of its own, the page that controls the
// device is shown: system audio is what the output device plays, so both audio
// links lead to the sound settings (pavucontrol's tabs: 3 output devices, 4
// input devices; MATE's pages: output, input). The calendars are the ones
// Evolution Data Server serves: the desktop's online accounts, else Evolution
// or GNOME Calendar, which add calendars to it.
std::vector<DesktopProgram> soundPrograms(const QString& mixerTab, const QString& matePage)
{
    return {
        {{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
         {QStringLiteral("GNOME")},
         true},
        {{QStringLiteral("budgie-control-center"), {QStringLiteral("sound")}},
         {QStringLiteral("Budgie")},
         true},
        {{QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}}, {QStringLiteral("KDE")}},
        {{QStringLiteral("cinnamon-settings"), {QStringLiteral("sound")}},
         {QStringLiteral("X-Cinnamon")},
         true},
        {{QStringLiteral("mate-volume-control"), {QStringLiteral("--page=") + matePage}},
         {QStringLiteral("MATE")}},
        {{QStringLiteral("pavucontrol-qt"), {QStringLiteral("--tab=") + mixerTab}}, {QStringLiteral("LXQt")}},
        {{QStringLiteral("pavucontrol"), {QStringLiteral("--tab=") + mixerTab}}, {}},
    };
}

const std::vector<LinkPrograms>& linkTable()
{
    static const std::vector<LinkPrograms> table = {
        {SystemSettingsLinks::kMicrophonePrivacyLink,
         soundPrograms(QStringLiteral("4"), QStringLiteral("input"))},
        {SystemSettingsLinks::kScreenCapturePrivacyLink,
         soundPrograms(QStringLiteral("3"), QStringLiteral("output"))},
        {SystemSettingsLinks::kCalendarsPrivacyLink,
         {{{QStringLiteral("gnome-control-center"), {QStringLiteral("online-accounts")}},
           {QStringLiteral("GNOME")},
           true},
          {{QStringLiteral("budgie-control-center"), {QStringLiteral("online-accounts")}},
           {QStringLiteral("Budgie")},
           true},
          {{QStringLiteral("systemsettings"), {QStringLiteral("kcm_kaccounts")}}, {QStringLiteral("KDE")}},
          {{QStringLiteral("evolution"), {QStringLiteral("-c"), QStringLiteral("calendar")}}, {}},
          {{QStringLiteral("gnome-calendar"), {}}, {}}}},
    };
    return table;
}

} // namespace

SystemSettingsLinks::SystemSettingsLinks(UrlOpener openUrl, QStringList desktops)
    : m_openUrl(std::move(openUrl))
    , m_desktops(std::move(desktops))
{
}

SystemSettingsLinks::UrlOpener SystemSettingsLinks::desktopUrlOpener()
{
    return [](const QUrl& url) {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(url);
    };
}

QStringList SystemSettingsLinks::currentDesktops()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

std::vector<SettingsProgram> SystemSettingsLinks::candidates(const QString& linkText,
                                                             const QStringList& desktops)
{
    const auto row = std::find_if(linkTable().cbegin(), linkTable().cend(), [&](const LinkPrograms& entry) {
        return linkText == QLatin1String(entry.link);
    });
    if (row == linkTable().cend())
        return {};
    const std::vector<DesktopProgram>& programs = row->programs;
    std::vector<SettingsProgram> ordered;
    std::vector<bool> taken(programs.size(), false);
    const auto take = [&](const std::function<bool(const DesktopProgram&)>& wanted) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            if (!taken[i] && wanted(programs[i])) {
                taken[i] = true;
                ordered.push_back(programs[i].start);
            }
        }
    };
    // The most specific desktop first: "Budgie:GNOME" prefers Budgie's own.
    for (const QString& desktop : desktops)
        take([&](const DesktopProgram& p) { return p.desktops.contains(desktop, Qt::CaseInsensitive); });
    take([](const DesktopProgram& p) { return p.desktops.isEmpty(); });
    take([](const DesktopProgram& p) { return !p.onlyOnItsDesktops; });
    return ordered;
}

bool SystemSettingsLinks::open(const QString& linkText) const
{
    const std::vector<SettingsProgram> programs = candidates(linkText, m_desktops);
    for (const SettingsProgram& candidate : programs) {
        const QString program = QStandardPaths::findExecutable(candidate.program);
        if (!program.isEmpty() && QProcess::startDetached(program, candidate.arguments))
            return true;
    }
    // A settings link is no web address: with none of its programs installed
    // there is nothing to open (a URL handler would only report an unknown scheme).
    if (!programs.empty())
        return false;
    const QUrl url(linkText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return m_openUrl && m_openUrl(url);
}

} // namespace corvandle::integration
