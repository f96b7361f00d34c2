#pragma once

// What the coordinator needs of the call detector and the floating notes
// panel, as small interfaces: the real ones implement their port, and tests
// give fakes. A service port is a QObject whose published changes (NOTIFY
// signals of its properties) the coordinator forwards.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace corvandle::app {

// The call detector: the running call, the suppression test asked before each
// detection, and the start asked for from a notification.
class CallDetection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The detected call application's name, if a call is detected.
    virtual std::optional<QString> detectedCallAppName() const = 0;
    virtual void setShouldSuppressDetection(std::function<bool()> test) = 0;
    virtual void setOnStartRecordingFromNotification(std::function<void(QString)> handler) = 0;
};

// The floating notes panel's controller: shown after a start, hidden on stop.
class NotesPanel {
public:
    virtual ~NotesPanel() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

} // namespace corvandle::app
