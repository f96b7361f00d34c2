#pragma once

// The input devices offered to the user and the user's choice among them,
// kept across launches in the user settings (QSettings with the application's
// organization and name).
//
// Main thread only. The list changes only when refreshDevices() runs: the
// manager does not follow device changes by itself. refreshDevices() blocks
// for as long as the catalog takes (the catalog bounds it).

#include "audio/CaptureBackend.h"
#include "audio/InputDeviceCatalog.h"
#include "audio/MacAudioInputDevice.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <optional>

namespace corvandle::audio {

class MacAudioDeviceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<corvandle::audio::MacAudioInputDevice> inputDevices READ inputDevices NOTIFY inputDevicesChanged)
    Q_PROPERTY(QString selectedDeviceUID READ selectedDeviceUID WRITE setSelectedDeviceUID NOTIFY
                   selectedDeviceUIDChanged)

public:
    // The selection value that means "whatever the system's default input is".
    static constexpr auto kSystemDefaultDeviceUID = "__system_default__";
    static constexpr auto kSelectedInputDeviceUIDKey = "corvandle.mac.selectedInputDeviceUID";

    // Reads the stored selection and runs a first refresh. `catalog` must
    // outlive the manager.
    explicit MacAudioDeviceManager(InputDeviceCatalog& catalog, QObject* parent = nullptr);

    const QList<MacAudioInputDevice>& inputDevices() const { return m_inputDevices; }

    const QString& selectedDeviceUID() const { return m_selectedDeviceUID; }
    // Stores the value every time, also when it is unchanged.
    void setSelectedDeviceUID(const QString& uid);

    // Re-reads the device list. A list that cannot be read, or is empty,
    // publishes no devices and keeps the selection (the device may only be
    // unreachable for now); a readable list without the chosen device resets
    // the choice to the system default.
    Q_INVOKABLE void refreshDevices();

    // The chosen device's id among the listed devices; none means "use the
    // system default input", also when the chosen device is not listed.
    std::optional<AudioDeviceID> selectedDeviceID() const;

signals:
    void inputDevicesChanged();
    void selectedDeviceUIDChanged();

private:
    void persistSelection();

    InputDeviceCatalog& m_catalog;
    QList<MacAudioInputDevice> m_inputDevices;
    QString m_selectedDeviceUID;
};

// The devices the picker offers, in enumeration order: inputs with at least
// one channel that are not the application's own capture devices.
QList<MacAudioInputDevice> offeredInputDevices(const std::vector<InputDeviceListing>& listings);

// Sorted by name, case-insensitively in `locale`'s collation; devices whose
// names compare equal keep their order.
void sortByName(QList<MacAudioInputDevice>& devices, const QLocale& locale = QLocale());

} // namespace corvandle::audio
