#pragma once

// One input device as the microphone picker shows it. A value: copies are
// independent, the fields never change after construction, and two devices
// are equal only when all three fields are.

#include "audio/CaptureBackend.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>
#include <utility>

namespace corvandle::audio {

class MacAudioInputDevice {
    Q_GADGET
    Q_PROPERTY(quint32 id READ id CONSTANT)
    Q_PROPERTY(QString uid READ uid CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    // Default-constructible only because Qt's value containers and QVariant need it.
    MacAudioInputDevice() = default;
    MacAudioInputDevice(AudioDeviceID id, QString uid, QString name)
        : m_id(id), m_uid(std::move(uid)), m_name(std::move(name))
    {
    }

    // The platform's id for opening the device (a PulseAudio source index);
    // only valid until the device goes away.
    AudioDeviceID id() const { return m_id; }
    // Survives restarts and replugging (a PulseAudio source name): what the
    // stored selection refers to.
    const QString& uid() const { return m_uid; }
    const QString& name() const { return m_name; }

    friend bool operator==(const MacAudioInputDevice&, const MacAudioInputDevice&) = default;

private:
    AudioDeviceID m_id = 0;
    QString m_uid;
    QString m_name;
};

inline size_t qHash(const MacAudioInputDevice& device, size_t seed = 0) noexcept
{
    return qHashMulti(seed, device.id(), device.uid(), device.name());
}

} // namespace corvandle::audio

template <>
struct std::hash<corvandle::audio::MacAudioInputDevice> {
    std::size_t operator()(const corvandle::audio::MacAudioInputDevice& device) const noexcept
    {
        return qHash(device);
    }
};

Q_DECLARE_METATYPE(corvandle::audio::MacAudioInputDevice)
