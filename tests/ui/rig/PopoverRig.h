#pragma once

// The popover's model over the coordinator on fakes, for the Quick tests and
// the screenshots. QML makes one, sets `signedIn` (and `withTeams`) and reads
// `popover` once the object is complete; C++ calls build().

#include "support/CoordinatorOnFakes.h"
#include "PopoverModel.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvandle::test {

class PopoverRig : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool signedIn MEMBER m_signedIn)
    // Two teams: "t1" Design with the folders "f1" Drafts and "f2" Reviews, "t2" Sales without folders.
    Q_PROPERTY(bool withTeams MEMBER m_withTeams)
    // With teams: how many folders Design has and how many teams there are (see rigSetup).
    Q_PROPERTY(int folderCount MEMBER m_folderCount)
    Q_PROPERTY(int teamCount MEMBER m_teamCount)
    // Recordings in the library, newest first: "Recording 1" ... "Recording N", delivered.
    Q_PROPERTY(int recordingCount MEMBER m_recordingCount)
    Q_PROPERTY(corvandle::ui::PopoverModel* popover READ popover NOTIFY built)

public:
    explicit PopoverRig(QObject* parent = nullptr);
    ~PopoverRig() override;

    void build(const CoordinatorOnFakes::Setup& setup);
    CoordinatorOnFakes& rig() { return *m_rig; }
    ui::PopoverModel* popover() const { return m_popover; }

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void holdSignIns() { m_rig->holdSignIns(); }
    Q_INVOKABLE void holdAccountLoads() { m_rig->holdAccountLoads(); }
    Q_INVOKABLE void holdFolders(const QString& teamID) { m_rig->holdFolders(teamID); }
    Q_INVOKABLE void releaseHeld() { m_rig->server.releaseHeld(); }
    // Requests that arrived and wait for releaseHeld().
    Q_INVOKABLE int heldRequests() { return m_rig->server.heldCount(); }
    Q_INVOKABLE int signInRequests() const { return m_rig->signInRequests(); }
    Q_INVOKABLE int browserOpens() const { return m_rig->browser->opens; }
    Q_INVOKABLE bool isSignedIn() { return m_rig->coordinator().authService().isSignedIn(); }
    Q_INVOKABLE bool isBusy() { return m_rig->coordinator().authService().isBusy(); }
    Q_INVOKABLE void startRecording() { m_rig->startRecording(); }
    Q_INVOKABLE bool isRecording() { return m_rig->coordinator().audioEngine().isRecording(); }
    Q_INVOKABLE bool isPaused() { return m_rig->coordinator().audioEngine().isPaused(); }
    Q_INVOKABLE QString activeMeetingTitle() { return m_rig->coordinator().activeMeetingTitle(); }
    Q_INVOKABLE QString selectedFolderID();
    Q_INVOKABLE int recordings();
    Q_INVOKABLE QString lastRecordingTitle();
    Q_INVOKABLE int liveNotes() { return static_cast<int>(m_rig->coordinator().liveNotes().size()); }
    Q_INVOKABLE bool notesPanelShown() { return m_rig->panel->shown; }
    // A call application runs while the microphone is in use (the banner shows).
    Q_INVOKABLE void detectCall(const QString& bundleIdentifier) { m_rig->detectCall(bundleIdentifier); }
    // Calendar access, and one meeting titled `title` starting `startsInMinutes` from the rig's now.
    Q_INVOKABLE void scheduleMeeting(const QString& title, int startsInMinutes);
    // The input devices the system lists, named `names`; then one refresh.
    Q_INVOKABLE void setInputDevices(const QStringList& names);
    // What the menu's setup-guide and quit entries asked for.
    Q_INVOKABLE int setupGuideShows() const { return m_setupGuideShows; }
    Q_INVOKABLE int quitRequests() const { return m_quitRequests; }
    // The interface texts in Simplified Chinese until the rig goes (then English
    // again); views made from now on show them.
    Q_INVOKABLE void useChinese();

signals:
    void built();

private:
    bool m_signedIn = false;
    bool m_withTeams = false;
    int m_folderCount = 2;
    int m_teamCount = 2;
    int m_recordingCount = 0;
    int m_setupGuideShows = 0;
    int m_quitRequests = 0;
    bool m_chinese = false;
    std::unique_ptr<CoordinatorOnFakes> m_rig;
    ui::PopoverModel* m_popover = nullptr;
};

// The accounts the popover's tests and screenshots use: the profile address
// ada@example.com; with teams, "t1" Design with the folders "f1" Drafts and
// "f2" Reviews and "t2" Sales without folders, else none. More folders (up to
// 20) are "f3" Interviews, ... "f20" Archive; more teams (up to 20), without
// folders, "t3" Engineering, ... "t20" Leadership.
CoordinatorOnFakes::Setup rigSetup(bool signedIn, bool withTeams, int folderCount = 2, int teamCount = 2);

} // namespace corvandle::test
