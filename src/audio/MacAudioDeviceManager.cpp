/*
 * Turns the catalog's input listings into the devices offered to the user and keeps the user's
 * chosen device UID in QSettings. Devices with no input channels and this app's own capture
 * devices are dropped, and the rest are sorted by name. refreshDevices re-reads the catalog and
 * signals only on change. When a readable, non-empty list lacks the chosen device, the choice
 * resets to the system default. selectedDeviceID maps the UID back to an id.
 */
#include "audio/MacAudioDeviceManager.h"

#include <QCollator>
#include <QSettings>

#include <algorithm>

namespace corvandle::audio {

namespace {

// Our own capture devices would show up as inputs on a platform that has
// them; recording from them would record ourselves.
bool isOwnCaptureDevice(const InputDeviceListing& listing)
{
    // A case-sensitive substring match on either the UID or the name is enough to hide a device.
    return listing.uid.contains(QLatin1String("CorvandleTap"), Qt::CaseSensitive)
        || listing.name.contains(QLatin1String("Corvandle"), Qt::CaseSensitive);
}

} // namespace

QList<MacAudioInputDevice> offeredInputDevices(const std::vector<InputDeviceListing>& listings)
{
    QList<MacAudioInputDevice> devices;
    for (const auto& listing : listings) {
        // A listing with zero input channels cannot be recorded from, so it is skipped.
        if (listing.inputChannelCount < 1 || isOwnCaptureDevice(listing))
            continue;
        devices.append(MacAudioInputDevice(listing.id, listing.uid, listing.name));
    }
    return devices;
}

void sortByName(QList<MacAudioInputDevice>& devices, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps catalog order for names the collator ranks equal, such as "USB Mic"
    // and "usb mic" under the case-insensitive compare.
    std::stable_sort(devices.begin(), devices.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a.name(), b.name()) < 0;
    });
}

MacAudioDeviceManager::MacAudioDeviceManager(InputDeviceCatalog& catalog, QObject* parent)
    : QObject(parent), m_catalog(catalog)
{
    const QSettings settings;
    const QVariant stored = settings.value(QLatin1String(kSelectedInputDeviceUIDKey));
    // With no stored setting, as on first run, the choice starts as the system default.
    m_selectedDeviceUID = stored.isValid() ? stored.toString() : QString::fromLatin1(kSystemDefaultDeviceUID);
    refreshDevices();
}

void MacAudioDeviceManager::setSelectedDeviceUID(const QString& uid)
{
    // The choice is written to settings even when unchanged, but the signal fires only on a real
    // change.
    const bool changed = uid != m_selectedDeviceUID;
    m_selectedDeviceUID = uid;
    persistSelection();
    if (changed)
        emit selectedDeviceUIDChanged();
}

void MacAudioDeviceManager::persistSelection()
{
    QSettings settings;
    settings.setValue(QLatin1String(kSelectedInputDeviceUIDKey), m_selectedDeviceUID);
}

void MacAudioDeviceManager::refreshDevices()
{
    auto listings = m_catalog.listInputDevices();
    QList<MacAudioInputDevice> devices;
    if (listings.hasValue()) {
        devices = offeredInputDevices(*listings);
        sortByName(devices);
    }
    // A failed catalog read yields an empty list here, which still replaces a non-empty one.
    if (devices != m_inputDevices) {
        m_inputDevices = devices;
        emit inputDevicesChanged();
    }
    // An unreadable or empty platform list says nothing about the chosen
    // device; only a list we could read and that lacks it does.
    if (!listings.hasValue() || listings->empty())
        return;
    if (m_selectedDeviceUID == QLatin1String(kSystemDefaultDeviceUID))
        return;
    const bool listed = std::any_of(m_inputDevices.cbegin(), m_inputDevices.cend(),
                                    [&](const auto& device) { return device.uid() == m_selectedDeviceUID; });
    if (!listed)
        setSelectedDeviceUID(QString::fromLatin1(kSystemDefaultDeviceUID));
}

std::optional<AudioDeviceID> MacAudioDeviceManager::selectedDeviceID() const
{
    if (m_selectedDeviceUID == QLatin1String(kSystemDefaultDeviceUID))
        return std::nullopt;
    for (const auto& device : m_inputDevices) {
        if (device.uid() == m_selectedDeviceUID)
            return device.id();
    }
    // A UID missing from the current list also yields none, the same answer as the system default.
    return std::nullopt;
}

} // namespace corvandle::audio
