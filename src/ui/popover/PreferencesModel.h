#pragma once

// The preferences page: the four general switches, the microphone picker, the
// permission rows and the update row. It keeps no state but what a permission
// row's Open Settings found: every value is read from its service when asked,
// and every change goes through the service's own setter, also when the value
// is the one already shown (the setters store the value and apply it each
// time). Launch at login shows the status the system service reads back after
// each change, not the value asked for. An Open Settings that finds no settings
// program of the desktop leaves its row a line saying what to open instead,
// until the next press of that row.
//
// Main thread only. The services must outlive the model.

#include "audio/MacAudioDeviceManager.h"
#include "integration/MacCalendarService.h"
#include "integration/MacMeetingDetector.h"
#include "integration/MacSystemService.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace corvandle::ui {

// One entry of the microphone picker: what it shows and the selection it stands for.
struct MicrophoneOption {
    QString title;
    QString tag;

    friend bool operator==(const MicrophoneOption&, const MicrophoneOption&) = default;
};

// The system default first, then each listed device in list order.
QList<MicrophoneOption> microphoneOptions(const QList<audio::MacAudioInputDevice>& devices);

class PreferencesModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY changed)
    Q_PROPERTY(bool autoDetectEnabled READ autoDetectEnabled NOTIFY changed)
    Q_PROPERTY(bool globalHotkeysEnabled READ globalHotkeysEnabled NOTIFY changed)
    Q_PROPERTY(bool reminderEnabled READ reminderEnabled NOTIFY changed)
    // [{title, tag}] and the index of the selected entry (-1: none matches).
    Q_PROPERTY(QVariantList microphoneOptions READ microphoneOptionsValue NOTIFY changed)
    Q_PROPERTY(int selectedMicrophoneIndex READ selectedMicrophoneIndex NOTIFY changed)
    Q_PROPERTY(bool microphoneAuthorized READ microphoneAuthorized NOTIFY changed)
    Q_PROPERTY(bool calendarAuthorized READ calendarAuthorized NOTIFY changed)
    // What to open instead of settings the row's Open Settings did not find; empty while none is missing.
    Q_PROPERTY(QString microphoneSettingsHelp READ microphoneSettingsHelp NOTIFY changed)
    Q_PROPERTY(QString systemAudioSettingsHelp READ systemAudioSettingsHelp NOTIFY changed)
    Q_PROPERTY(QString calendarSettingsHelp READ calendarSettingsHelp NOTIFY changed)
    Q_PROPERTY(QString updatesTitle READ updatesTitle NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // The update check's status line; empty for none.
    Q_PROPERTY(QString updateStatusMessage READ updateStatusMessage NOTIFY changed)
    Q_PROPERTY(bool updateFound READ updateFound NOTIFY changed)
    Q_PROPERTY(QString updateButtonTitle READ updateButtonTitle NOTIFY changed)
    Q_PROPERTY(bool updateButtonEnabled READ updateButtonEnabled NOTIFY changed)

public:
    PreferencesModel(integration::MacSystemService& system, integration::MacMeetingDetector& detector,
                     integration::MacCalendarService& calendar, audio::MacAudioDeviceManager& devices,
                     QObject* parent = nullptr);

    bool launchAtLoginEnabled() const { return m_system.launchAtLoginEnabled(); }
    bool autoDetectEnabled() const { return m_detector.autoDetectEnabled(); }
    bool globalHotkeysEnabled() const { return m_system.globalHotkeysEnabled(); }
    bool reminderEnabled() const { return m_calendar.reminderEnabled(); }
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void setAutoDetectEnabled(bool enabled);
    Q_INVOKABLE void setGlobalHotkeysEnabled(bool enabled);
    Q_INVOKABLE void setReminderEnabled(bool enabled);

    QList<MicrophoneOption> microphoneOptions() const;
    QVariantList microphoneOptionsValue() const;
    int selectedMicrophoneIndex() const;
    // Chooses the entry at `index` and stores the choice.
    Q_INVOKABLE void chooseMicrophone(int index);

    bool microphoneAuthorized() const { return m_system.microphoneAuthorized(); }
    bool calendarAuthorized() const { return m_system.calendarAuthorized(); }
    Q_INVOKABLE void openMicrophonePrivacySettings();
    Q_INVOKABLE void openScreenCapturePrivacySettings();
    Q_INVOKABLE void openCalendarPrivacySettings();
    const QString& microphoneSettingsHelp() const { return m_microphoneSettingsHelp; }
    const QString& systemAudioSettingsHelp() const { return m_systemAudioSettingsHelp; }
    const QString& calendarSettingsHelp() const { return m_calendarSettingsHelp; }

    QString updatesTitle() const;
    QString versionText() const;
    QString updateStatusMessage() const { return m_system.updateStatusMessage(); }
    bool updateFound() const { return !m_system.availableUpdateVersion().isEmpty(); }
    QString updateButtonTitle() const;
    // The check button is off while a check runs; the update button always works.
    bool updateButtonEnabled() const { return updateFound() || !m_system.isCheckingUpdates(); }
    // Opens the update's download when one was found, else checks (not silently).
    Q_INVOKABLE void pressUpdateButton();

signals:
    void changed();

private:
    // Opens the link's settings; `help` tells what to open when nothing did.
    void openSettings(const char* link, QString& help, const QString& whatToOpen);

    integration::MacSystemService& m_system;
    integration::MacMeetingDetector& m_detector;
    integration::MacCalendarService& m_calendar;
    audio::MacAudioDeviceManager& m_devices;
    QString m_microphoneSettingsHelp;
    QString m_systemAudioSettingsHelp;
    QString m_calendarSettingsHelp;
};

} // namespace corvandle::ui
