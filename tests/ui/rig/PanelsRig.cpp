#include "PanelsRig.h"

#include "library/FreedesktopDesktopActions.h"
#include "support/ManualDelays.h"
#include "support/CoordinatorOnFakes.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

namespace corvandle::ui::testing {

using library::MacLiveNote;
using library::MacRecordingItem;

struct PanelsRig::Parts {
    test::ManualDelays delays;
    test::CoordinatorOnFakes rig;
};

namespace {

MacRecordingItem recording(const QVariantMap& fields)
{
    MacRecordingItem item = test::recordingItem(fields.value(QStringLiteral("title")).toString(),
                                                library::MacSyncState::synced);
    if (fields.contains(QStringLiteral("transcript")))
        item.transcript = fields.value(QStringLiteral("transcript")).toString();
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
        if (model) {
            model->blockSignals(true);
            model->deleteLater();
        }
    }
}

void PanelsRig::make(const QVariantList& recordings)
{
    dropModels();
    test::CoordinatorOnFakes::Setup setup;
    for (const QVariant& fields : recordings)
        setup.library.append(recording(fields.toMap()));
    setup.rowActions = std::make_shared<library::FreedesktopDesktopActions>();
    app::CorvandleMacCoordinator& coordinator = m_parts->rig.make(setup);
    m_preferences = std::make_unique<PreferencesModel>(coordinator.systemService(), coordinator.meetingDetector(),
                                                       coordinator.calendarService(), coordinator.deviceManager());
    m_recent = std::make_unique<RecentRecordingsModel>(coordinator.syncCoordinator(), m_parts->delays);
    emit modelsChanged();
}

void PanelsRig::refuseLoginItems()
{
    m_parts->rig.refuseLoginItems();
}

bool PanelsRig::loginItemRegistered() const
{
    return QFileInfo::exists(m_parts->rig.loginItem.entryPath());
}

QVariant PanelsRig::storedSetting(const QString& key) const
{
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

int PanelsRig::runDelays()
{
    int ran = 0;
    while (m_parts->delays.runNext())
        ++ran;
    return ran;
}

} // namespace corvandle::ui::testing
