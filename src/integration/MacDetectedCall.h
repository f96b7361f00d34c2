#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace corvandle::integration {

// A call the detector found: the application (its display name, or "Google
// Meet / Web Call" for a browser), its canonical identifier, and when it was
// first seen.
struct MacDetectedCall {
    Q_GADGET
    Q_PROPERTY(QString appName MEMBER appName CONSTANT)
    Q_PROPERTY(QString bundleIdentifier MEMBER bundleIdentifier CONSTANT)
    Q_PROPERTY(QDateTime detectedAt MEMBER detectedAt CONSTANT)

public:
    QString appName;
    QString bundleIdentifier;
    QDateTime detectedAt;

    friend bool operator==(const MacDetectedCall&, const MacDetectedCall&) = default;
};

} // namespace corvandle::integration

Q_DECLARE_METATYPE(corvandle::integration::MacDetectedCall)
