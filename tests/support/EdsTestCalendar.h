#pragma once

// Writes events into the built-in "system" calendar of the Evolution Data
// Server on the test session bus (D-Bus activated), and removes them again.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvandle::test {

class EdsTestCalendar {
public:
    EdsTestCalendar();
    ~EdsTestCalendar(); // removes every event it created

    // Connects to the registry and opens the calendar; false with a reason.
    bool open(QString* reason);
    QString displayName() const;
    // Adds one VEVENT given as iCalendar text; false with a reason.
    bool create(const QByteArray& vevent, QString* reason);

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    QStringList m_created;
};

} // namespace corvandle::test
