/*
 * Turns four services into the preferences page's readings and actions, and keeps nothing of its
 * own but the three Open Settings help lines. The constructor joins every notify signal of the
 * services' own properties to the single changed() signal, so any service change makes the page
 * re-read every bound value through the inline getters. The microphone list is rebuilt from the
 * device manager on each read. The index and the choice match entries by tag, so they stay correct
 * when devices come and go.
 */
#include "ui/popover/PreferencesModel.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace corvandle::ui {

using integration::SystemSettingsLinks;

QList<MicrophoneOption> microphoneOptions(const QList<audio::MacAudioInputDevice>& devices)
{
    // The system default entry comes first and is tagged with the device manager's system-default
    // UID, so choosing it stores that constant like any other device UID.
    QList<MicrophoneOption> options{
        {qtTrId("pref.mic.systemDefault"), QString::fromLatin1(audio::MacAudioDeviceManager::kSystemDefaultDeviceUID)}};
    for (const audio::MacAudioInputDevice& device : devices)
        options.append({device.name(), device.uid()});
    return options;
}

PreferencesModel::PreferencesModel(integration::MacSystemService& system, integration::MacMeetingDetector& detector,
                                   integration::MacCalendarService& calendar, audio::MacAudioDeviceManager& devices,
                                   QObject* parent)
    : QObject(parent)
    , m_system(system)
    , m_detector(detector)
    , m_calendar(calendar)
    , m_devices(devices)
{
    // propertyOffset skips the properties inherited from QObject, so only those declared on each
    // service's own class are joined. A property without a notify signal never refreshes the page.
    for (QObject* service : {static_cast<QObject*>(&m_system), static_cast<QObject*>(&m_detector),
                             static_cast<QObject*>(&m_calendar), static_cast<QObject*>(&m_devices)}) {
        const QMetaObject* meta = service->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                connect(service, property.notifySignal(), this,
                        metaObject()->method(metaObject()->indexOfSignal("changed()")));
        }
    }
}

void PreferencesModel::setLaunchAtLogin(bool enabled)
{
    // The switch then shows the status read back: a registration that needs approval stays off.
    m_system.setLaunchAtLogin(enabled);
}

void PreferencesModel::setAutoDetectEnabled(bool enabled)
{
    m_detector.setAutoDetectEnabled(enabled);
}

void PreferencesModel::setGlobalHotkeysEnabled(bool enabled)
{
    m_system.setGlobalHotkeysEnabled(enabled);
}

void PreferencesModel::setReminderEnabled(bool enabled)
{
    m_calendar.setReminderEnabled(enabled);
}

QList<MicrophoneOption> PreferencesModel::microphoneOptions() const
{
    return ui::microphoneOptions(m_devices.inputDevices());
}

QVariantList PreferencesModel::microphoneOptionsValue() const
{
    QVariantList options;
    for (const MicrophoneOption& option : microphoneOptions())
        options.append(QVariantMap{{QStringLiteral("title"), option.title}, {QStringLiteral("tag"), option.tag}});
    return options;
}

int PreferencesModel::selectedMicrophoneIndex() const
{
    // The first entry whose tag equals the stored UID wins. For devices [A, B] with B's UID
    // stored, the options are [default, A, B] and the result is 2. A stored UID whose device is no
    // longer listed gives -1.
    const QList<MicrophoneOption> options = microphoneOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options.at(i).tag == m_devices.selectedDeviceUID())
            return static_cast<int>(i);
    }
    return -1;
}

void PreferencesModel::chooseMicrophone(int index)
{
    const QList<MicrophoneOption> options = microphoneOptions();
    // An out-of-range index, such as -1 from a picker with nothing chosen, is dropped and the
    // stored selection stays as it was.
    if (index < 0 || index >= options.size())
        return;
    m_devices.setSelectedDeviceUID(options.at(index).tag);
}

void PreferencesModel::openSettings(const char* link, QString& help, const QString& whatToOpen)
{
    // `shown` is empty when the system service opened something, and otherwise holds the hint. The
    // signal fires only when the row's text changes, so repeated failures emit once and a later
    // success clears the hint.
    const QString shown = m_system.openSystemSettings(QString::fromLatin1(link)) ? QString() : whatToOpen;
    if (shown == help)
        return;
    help = shown;
    emit changed();
}

void PreferencesModel::openMicrophonePrivacySettings()
{
    openSettings(SystemSettingsLinks::kMicrophonePrivacyLink, m_microphoneSettingsHelp,
                 //% "No sound settings app found. Open your desktop's sound settings (e.g. pavucontrol)."
                 qtTrId("perm.noSettings.sound"));
}

void PreferencesModel::openScreenCapturePrivacySettings()
{
    // The system-audio row shows the same sound-settings hint as the microphone row.
    openSettings(SystemSettingsLinks::kScreenCapturePrivacyLink, m_systemAudioSettingsHelp,
                 qtTrId("perm.noSettings.sound"));
}

void PreferencesModel::openCalendarPrivacySettings()
{
    openSettings(
        SystemSettingsLinks::kCalendarsPrivacyLink, m_calendarSettingsHelp,
        //% "No calendar settings app found. Add your calendar in Evolution or GNOME Online Accounts."
        qtTrId("perm.noSettings.calendar"));
}

QString PreferencesModel::updatesTitle() const
{
    return qtTrId("pref.section.updates");
}

QString PreferencesModel::versionText() const
{
    // The property is CONSTANT, so QML reads this text once per binding.
    return qtTrId("pref.version").arg(integration::MacSystemService::appVersion());
}

QString PreferencesModel::updateButtonTitle() const
{
    return updateFound() ? qtTrId("pref.update.download") : qtTrId("pref.update.check");
}

void PreferencesModel::pressUpdateButton()
{
    if (updateFound())
        m_system.openDownloadPage();
    else
        m_system.checkForUpdates(false);
}

} // namespace corvandle::ui
