// The coordinator as QML sees it, without a window: a component of the views'
// module binds to its state, its services, its value types and its lists, and
// writes a destination back. Any QML warning fails the test.

#include "app/CorvandleMacCoordinator.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"
#include "ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace corvandle::app {
namespace {

using library::MacSyncDestination;
using namespace corvandle::test;

// Messages gathered by collectWarnings; cleared at the start of the test so earlier output cannot
// fail it.
QStringList g_warnings;

// Keeps every message above info level (warnings, critical and fatal), which includes what the QML
// engine prints for bindings that fail to resolve.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

// Each readonly property reads one path through the coordinator, so a missing property or type
// shows up as a QML warning. The Instantiator makes one delegate per row of the teams list, and
// onObjectAdded copies each row's name into teamNames.
const char kProbe[] = R"(
import QtQml
import QtQml.Models
import Corvandle.Views

QtObject {
    id: probe
    required property CorvandleMacCoordinator coordinator

    readonly property bool isTeam: coordinator.selectedDestination.isTeam
    readonly property string teamName: coordinator.selectedDestination.teamName
    readonly property string title: coordinator.activeMeetingTitle
    readonly property string error: coordinator.recorderErrorMessage
    readonly property bool signedIn: coordinator.authService.isSignedIn
    readonly property bool recording: coordinator.audioEngine.isRecording
    readonly property int notes: coordinator.liveNotes.count
    readonly property int recordings: coordinator.recordings.count
    readonly property string callName: coordinator.meetingDetector.detectedCall
                                       ? coordinator.meetingDetector.detectedCall.appName : ""
    property list<string> teamNames

    // A row per team, as a view's delegates would read it.
    property Instantiator teams: Instantiator {
        model: probe.coordinator.teams
        delegate: QtObject {
            required property string name
            required property var destination
        }
        onObjectAdded: (index, team) => probe.teamNames.push(team.name)
    }

    function chooseFirstTeam() {
        coordinator.selectedDestination = teams.objectAt(0).destination
    }
    function choosePersonal() {
        coordinator.selectedDestination = coordinator.personalICloudDestination()
    }
}
)";

TEST(CoordinatorInQml, BindsToStateServicesValuesAndLists)
{
    g_warnings.clear();
    // The previous handler is restored only after the inner scope, so messages printed while the
    // probe, engine and coordinator are destroyed are still collected.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    {
        // The rig is declared before the engine, so it is destroyed after it and the coordinator
        // outlives the QML that binds to it.
        CoordinatorOnFakes rig;
        CorvandleMacCoordinator& coordinator = rig.make();
        QQmlEngine engine;
        ui::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(kProbe, QUrl(QStringLiteral("qrc:/CoordinatorProbe.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The required coordinator property has to be given at creation, or creation fails; the
        // unique_ptr owns the probe.
        std::unique_ptr<QObject> probe(
            component.createWithInitialProperties({{"coordinator", QVariant::fromValue(&coordinator)}}));
        ASSERT_TRUE(probe) << component.errorString().toStdString();
        const auto read = [&](const char* name) { return probe->property(name); };

        EXPECT_EQ(read("signedIn"), QVariant(true));
        EXPECT_EQ(read("isTeam"), QVariant(false));
        EXPECT_EQ(read("teamNames").toStringList(), QStringList{QStringLiteral("Design")});
        EXPECT_EQ(read("callName"), QVariant(QString()));

        // The QML function takes a destination from a model row and writes it back into the C++
        // property, so the value type must travel through QVariant both ways.
        QMetaObject::invokeMethod(probe.get(), "chooseFirstTeam");
        EXPECT_EQ(coordinator.selectedDestination(),
                  MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Design")));
        EXPECT_EQ(read("isTeam"), QVariant(true));
        EXPECT_EQ(read("teamName"), QVariant(QStringLiteral("Design")));
        QMetaObject::invokeMethod(probe.get(), "choosePersonal");
        EXPECT_EQ(read("isTeam"), QVariant(false));

        // The call is given by its application identifier, and the probe must read back the name
        // "Zoom".
        rig.detectCall(QStringLiteral("us.zoom.xos"));
        EXPECT_EQ(read("callName"), QVariant(QStringLiteral("Zoom")));

        coordinator.requestStartRecording(QString());
        // The start completes asynchronously, so the test waits for the bound property rather than
        // reading it at once.
        ASSERT_TRUE(waitUntil([&] { return read("recording").toBool(); }));
        // With no custom title and no meeting now, the title falls back to the detected call's
        // name.
        EXPECT_EQ(read("title"), QVariant(QStringLiteral("Zoom")));
        coordinator.addLiveNote(QStringLiteral("note"));
        EXPECT_EQ(read("notes"), QVariant(1));
        // Advancing the rig's clock gives the recording enough length for the stop to add one
        // recording.
        rig.clock.advance(2.0);
        coordinator.requestStopRecording();
        ASSERT_TRUE(waitUntil([&] { return read("recordings").toInt() == 1; }));
        EXPECT_EQ(read("notes"), QVariant(0));
        EXPECT_EQ(read("title"), QVariant(QString()));
        // The probe goes before the coordinator, so its bindings never read a destroyed object.
        probe.reset();
    }
    qInstallMessageHandler(previous);
    // Checked after the handler is restored, so the failure message itself goes through the normal
    // handler.
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
}

} // namespace
} // namespace corvandle::app
