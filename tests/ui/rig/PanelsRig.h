#pragma once

// The recorder panel's recent list and the preferences page over the real
// coordinator on fakes, as a QML type for the Quick tests. The recordings'
// row actions reach the application's real clipboard, and are recorded (the
// file manager and the browser are not asked); the copied mark stays until
// runDelays(). The settings programs the permission buttons start are small
// scripts of the rig's own, found first on PATH while the rig lives.

#include "ui/popover/PreferencesModel.h"
#include "ui/popover/RecentRecordingsModel.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvandle::ui::testing {

class PanelsRig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvandle::ui::PreferencesModel* preferences READ preferences NOTIFY modelsChanged)
    Q_PROPERTY(corvandle::ui::RecentRecordingsModel* recent READ recent NOTIFY modelsChanged)

public:
    explicit PanelsRig(QObject* parent = nullptr);
    ~PanelsRig() override;

    PreferencesModel* preferences() const { return m_preferences.get(); }
    RecentRecordingsModel* recent() const { return m_recent.get(); }

    // A new signed-in coordinator and the models over it. `recordings` is the
    // library, newest first: [{title, transcript, notes: [text, ...], team,
    // folder, state}], the notes 75 s apart from 00:15 on, an empty text a
    // bookmark; `team` names the team space it went to (else the personal
    // library) and `folder` its folder there; `state` is "synced" (the
    // default) or "failed".
    Q_INVOKABLE void make(const QVariantList& recordings = {});
    // What the row actions asked of the desktop, in order: "reveal <file>",
    // "open folder <folder>", "open <address>".
    Q_INVOKABLE QStringList desktopRequests() const;
    // Deliveries the library started (first ones and re-syncs).
    Q_INVOKABLE int deliveries() const;
    // Microphone access is denied; the permission status is read again.
    Q_INVOKABLE void denyMicrophone();
    // Scripts named `programs` (e.g. "pavucontrol") stand in for the desktop's
    // settings programs, the only programs on PATH (none: no settings program
    // at all); each start is recorded.
    Q_INVOKABLE void provideSettingsPrograms(const QStringList& programs);
    // The stand-in settings programs started so far, each as "name arguments".
    Q_INVOKABLE QStringList settingsProgramsStarted() const;
    // Login-item registrations fail from now on.
    Q_INVOKABLE void refuseLoginItems();
    // Whether the autostart entry exists.
    Q_INVOKABLE bool loginItemRegistered() const;
    // A user setting as stored (undefined when absent), and its removal.
    Q_INVOKABLE QVariant storedSetting(const QString& key) const;
    Q_INVOKABLE void forgetSetting(const QString& key);
    Q_INVOKABLE int hotKeyRegistrations() const;
    Q_INVOKABLE QString clipboardText() const;
    Q_INVOKABLE void setClipboardText(const QString& text);
    // Runs the delayed work that is due, as its time comes; returns how much ran.
    Q_INVOKABLE int runDelays();

signals:
    void modelsChanged();

private:
    void dropModels();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<PreferencesModel> m_preferences;
    std::unique_ptr<RecentRecordingsModel> m_recent;
};

} // namespace corvandle::ui::testing
