#include "integration/ApplicationEvidence.h"

#include <QList>

#include <initializer_list>

namespace corvandle::integration {

namespace {

struct Evidence {
    const char* identifier;
    std::initializer_list<const char*> executables;
    std::initializer_list<const char*> flatpakIds;
    std::initializer_list<const char*> windowClasses;
};

// One row per canonical identifier. Identifiers without a Linux program
// (FaceTime, Safari, Arc, Webex's meeting manager) are listed with no evidence.
// Browsers matter only as the front window, but their executables are listed
// too so the table stays one description per application.
const Evidence kTable[] = {
    {"us.zoom.xos", {"zoom", "ZoomLauncher"}, {"us.zoom.Zoom"}, {"zoom"}},
    // The new Teams has no Linux client of Microsoft's own; people run it through
    // the Teams for Linux wrapper.
    {"com.microsoft.teams2", {"teams-for-linux"}, {"com.github.IsmaelMartinez.teams_for_linux"}, {"teams-for-linux"}},
    // The classic Teams client for Linux.
    {"com.microsoft.teams", {"teams"}, {}, {"microsoft teams - preview"}},
    {"com.cisco.webexmeetingsapp", {"CiscoCollabHost", "webex"}, {"com.cisco.Webex"}, {"webex"}},
    {"com.webex.meetingmanager", {}, {}, {}},
    {"com.tinyspeck.slackmacgap", {"slack"}, {"com.slack.Slack"}, {"slack"}},
    {"com.hnc.Discord", {"Discord", "discord"}, {"com.discordapp.Discord"}, {"discord"}},
    {"com.apple.FaceTime", {}, {}, {}},
    {"com.google.Chrome", {"chrome", "google-chrome", "chromium"},
     {"com.google.Chrome", "org.chromium.Chromium"}, {"google-chrome", "chromium", "chromium-browser"}},
    {"com.apple.Safari", {}, {}, {}},
    {"company.thebrowser.Browser", {}, {}, {}},
    {"com.microsoft.edgemac", {"msedge", "microsoft-edge"}, {"com.microsoft.Edge"}, {"microsoft-edge"}},
    {"com.brave.Browser", {"brave", "brave-browser"}, {"com.brave.Browser"}, {"brave-browser"}},
    {"org.mozilla.firefox", {"firefox", "firefox-esr", "firefox-bin"}, {"org.mozilla.firefox"},
     {"firefox", "firefox-esr"}},
};

template <class Field>
QString find(Field field, QStringView value, Qt::CaseSensitivity sensitivity)
{
    if (value.isEmpty())
        return {};
    for (const Evidence& row : kTable) {
        for (const char* candidate : row.*field) {
            if (value.compare(QLatin1String(candidate), sensitivity) == 0)
                return QString::fromLatin1(row.identifier);
        }
    }
    return {};
}

} // namespace

QString applicationForExecutable(QStringView fileName)
{
    return find(&Evidence::executables, fileName, Qt::CaseSensitive);
}

QString applicationForFlatpakId(QStringView appId)
{
    return find(&Evidence::flatpakIds, appId, Qt::CaseSensitive);
}

QString applicationForWindowClass(QStringView instanceName, QStringView className)
{
    const QString byClass = find(&Evidence::windowClasses, className, Qt::CaseInsensitive);
    return byClass.isEmpty() ? find(&Evidence::windowClasses, instanceName, Qt::CaseInsensitive) : byClass;
}

QString flatpakIdFromCgroup(QStringView cgroupText)
{
    static constexpr QStringView kPrefix = u"app-flatpak-";
    static constexpr QStringView kSuffix = u".scope";
    for (QStringView line : cgroupText.split(u'\n')) {
        const qsizetype start = line.lastIndexOf(kPrefix);
        if (start < 0)
            continue;
        QStringView unit = line.sliced(start + kPrefix.size());
        if (!unit.endsWith(kSuffix))
            continue;
        unit.chop(kSuffix.size());
        // "<app id>-<instance number>"
        const qsizetype dash = unit.lastIndexOf(u'-');
        if (dash <= 0)
            continue;
        bool numeric = false;
        (void)unit.sliced(dash + 1).toULongLong(&numeric);
        if (numeric)
            return unit.first(dash).toString();
    }
    return {};
}

} // namespace corvandle::integration
