/*
 * Builds the panels' two models over a coordinator made by CoordinatorOnFakes from a library the
 * QML test gives as maps, and lets the test inspect the rig's fakes. make() first drops any
 * earlier models, turns each map into a MacRecordingItem through recording(), passes the recorded
 * desktop actions as the row actions, and emits modelsChanged. The desktop actions, manual delays,
 * fake coordinator, program directory and PATH override live in Parts, which lasts across make()
 * calls. provideSettingsPrograms() writes shell scripts into that directory that log their name
 * and arguments, and settingsProgramsStarted() reads the log back.
 */
#include "PanelsRig.h"

#include "library/DesktopActions.h"
#include "support/CoordinatorOnFakes.h"
#include "support/ManualDelays.h"
#include "support/ScopedEnvironment.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace corvandle::ui::testing {

using library::MacLiveNote;
using library::MacRecordingItem;

namespace {

// The row actions: what would open in the file manager or the browser is
// only recorded; the clipboard is the application's.
class RecordedDesktopActions final : public library::DesktopActions {
public:
    // Each request gets a fixed prefix and is appended in call order, so desktopRequests() returns
    // strings like "reveal /path/to/file".
    void revealFile(const QString& filePath) override { requests.append(QStringLiteral("reveal ") + filePath); }
    void openFolder(const QString& folderPath) override
    {
        requests.append(QStringLiteral("open folder ") + folderPath);
    }
    void openUrl(const QUrl& url) override { requests.append(QStringLiteral("open ") + url.toString()); }
    // Unlike the other actions this reaches the real clipboard, so clipboardText() shows what a
    // row copied.
    void setClipboardText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }

    QStringList requests;
};

} // namespace

struct PanelsRig::Parts {
    test::ManualDelays delays;
    test::CoordinatorOnFakes rig;
    // Shared with each coordinator as its row actions, so the request log carries on across make()
    // calls.
    std::shared_ptr<RecordedDesktopActions> desktop = std::make_shared<RecordedDesktopActions>();
    QTemporaryDir programs;
    // Set on the first provideSettingsPrograms() call and kept for the rig's life; later calls
    // only add scripts.
    std::unique_ptr<test::ScopedEnvironment> path;
};

namespace {

// Turns one QML map into a library item: a missing key reads as an empty string, any state other
// than "failed" gives a synced item, and no team gives the default destination.
MacRecordingItem recording(const QVariantMap& fields)
{
    const QString team = fields.value(QStringLiteral("team")).toString();
    const bool failed = fields.value(QStringLiteral("state")).toString() == QLatin1String("failed");
    MacRecordingItem item = test::recordingItem(
        fields.value(QStringLiteral("title")).toString(),
        failed ? library::MacSyncState::failed : library::MacSyncState::synced, 65.0,
        team.isEmpty() ? library::MacSyncDestination() : library::MacSyncDestination::team(QStringLiteral("t1"), team));
    // Only a synced team recording gets a remote ID; a failed one keeps none.
    if (!team.isEmpty() && !failed)
        item.remoteRecordingID = QStringLiteral("remote-1");
    if (const QString folder = fields.value(QStringLiteral("folder")).toString(); !folder.isEmpty()) {
        item.folderID = QStringLiteral("f1");
        item.folderName = folder;
    }
    // Tested with contains() so an absent transcript keeps the helper's default, while "" sets an
    // empty one.
    if (fields.contains(QStringLiteral("transcript")))
        item.transcript = fields.value(QStringLiteral("transcript")).toString();
    // Notes start at 15 s and step by 75 s: three notes land at 15, 90 and 165 s, each with a
    // fresh UUID and the fixed kNow time.
    double seconds = 15;
    for (const QVariant& text : fields.value(QStringLiteral("notes")).toList()) {
        item.liveNotes.append(MacLiveNote{QUuid::createUuid(), seconds, text.toString(), test::CoordinatorOnFakes::kNow});
        seconds += 75;
    }
    return item;
}

} // namespace

PanelsRig::PanelsRig(QObject* parent)
    : QObject(parent)
    , m_parts(std::make_unique<Parts>())
{
}

PanelsRig::~PanelsRig()
{
    dropModels();
}

void PanelsRig::dropModels()
{
    // A view may still show the models: they go on a later turn of the event
    // loop, after the view, and tell it of no change meanwhile (the services
    // they read may be gone by then).
    for (QObject* model : {static_cast<QObject*>(m_preferences.release()), static_cast<QObject*>(m_recent.release())}) {
        // release() has handed ownership over; a model is null when make() never ran, so the
        // destructor and the first make() skip it.
        if (model) {
            model->blockSignals(true);
            model->deleteLater();
        }
    }
}

void PanelsRig::make(const QVariantList& recordings)
{
    // The old models are released, silenced, before rig.make() builds the new coordinator.
    dropModels();
    test::CoordinatorOnFakes::Setup setup;
    for (const QVariant& fields : recordings)
        setup.library.append(recording(fields.toMap()));
    setup.rowActions = m_parts->desktop;
    app::CorvandleMacCoordinator& coordinator = m_parts->rig.make(setup);
    m_preferences = std::make_unique<PreferencesModel>(coordinator.systemService(), coordinator.meetingDetector(),
                                                       coordinator.calendarService(), coordinator.deviceManager());
    m_recent = std::make_unique<RecentRecordingsModel>(coordinator.syncCoordinator(), m_parts->delays);
    // One signal serves both properties, so QML reads preferences and recent again together.
    emit modelsChanged();
}

void PanelsRig::refuseLoginItems()
{
    m_parts->rig.refuseLoginItems();
}

bool PanelsRig::loginItemRegistered() const
{
    // Checks the file system, so this is true only when the entry file was actually written.
    return QFileInfo::exists(m_parts->rig.loginItem.entryPath());
}

QVariant PanelsRig::storedSetting(const QString& key) const
{
    // An absent key gives an invalid QVariant, which QML sees as undefined.
    return QSettings().value(key);
}

void PanelsRig::forgetSetting(const QString& key)
{
    QSettings().remove(key);
}

int PanelsRig::hotKeyRegistrations() const
{
    return m_parts->rig.hotKeys.registrations();
}

QString PanelsRig::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void PanelsRig::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QStringList PanelsRig::desktopRequests() const
{
    return m_parts->desktop->requests;
}

int PanelsRig::deliveries() const
{
    return static_cast<int>(m_parts->rig.delivery->calls().size());
}

void PanelsRig::denyMicrophone()
{
    m_parts->rig.microphone.setAuthorization(integration::MicrophoneAuthorization::Denied);
    // The status is read again right away, so the preferences model sees the denial at once.
    m_parts->rig.coordinator().systemService().refreshStatus();
}

void PanelsRig::provideSettingsPrograms(const QStringList& programs)
{
    // Every script appends to this one log, so starts of different programs keep their order.
    const QString log = m_parts->programs.filePath(QStringLiteral("started"));
    for (const QString& name : programs) {
        QFile script(m_parts->programs.filePath(name));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("PanelsRig: cannot write the stand-in %s", qPrintable(name));
        script.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\n").arg(log).toUtf8());
        script.close();
        // Owner read, write and execute; without the execute bit the PATH lookup could not start
        // the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!m_parts->path)
        m_parts->path =
            std::make_unique<test::ScopedEnvironment>("PATH", QFile::encodeName(m_parts->programs.path()));
}

QStringList PanelsRig::settingsProgramsStarted() const
{
    QFile log(m_parts->programs.filePath(QStringLiteral("started")));
    // No log file means nothing has started yet, so the list is empty.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int PanelsRig::runDelays()
{
    int ran = 0;
    // Runs delays until runNext() reports none left; returns 0 when nothing was pending.
    while (m_parts->delays.runNext())
        ++ran;
    return ran;
}

} // namespace corvandle::ui::testing
