#pragma once

// A file manager on the session bus for tests: it owns org.freedesktop.FileManager1
// on a connection of its own and records the items of every ShowItems call.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace corvandle::test {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager();
    ~FakeFileManager() override;

    // Takes the name on the session bus; false when that failed (another owner).
    bool start();

    struct ShowItemsCall {
        QStringList uris;
        QString startupId;
    };
    const QList<ShowItemsCall>& showItemsCalls() const { return m_calls; }

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId);
    Q_SCRIPTABLE void ShowFolders(const QStringList& uris, const QString& startupId);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_started = false;
    QList<ShowItemsCall> m_calls;
};

} // namespace corvandle::test
