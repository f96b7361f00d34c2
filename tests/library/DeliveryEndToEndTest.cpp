// A finished capture handed to the library reaches its destination: the library on real
// folders, the production delivery paths, the real account service against a loopback
// server playing the Corvandle API, and the personal cloud library in a folder.

#include "library/FolderCloudContainer.h"
#include "library/MacSyncCoordinator.h"
#include "library/RecordingDeliveryPaths.h"
#include "support/AwaitTask.h"
#include "support/QtPrinters.h"
#include "CloudFields.h"
#include "support/ScopedEnvironment.h"
#include "SignedInAccount.h"
#include "TestFiles.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::library;
using namespace corvandle::test;

namespace {

// The account id scripted into the signed-in account for every test.
const QString kAccountID = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");



// Each test gets its own settings folder, data home, scratch folder and cloud root, so the library
// setting and the default data folder start empty. m_server is declared before m_account, so it is
// built first and destroyed last.
class DeliveryEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Redirects native user-scope settings to the temporary folder. The plain QSettings() here
        // and in fromSettings then read and write there, not the user's real settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        // Clears the root setting, so a test that sets nothing uses the default folder.
        QSettings().remove(FolderCloudContainer::kRootSettingsKey);
        // The account id is scripted before start(), so it is in place when the account begins.
        m_account.scriptAccountID(kAccountID);
        m_account.start();
    }

    // Builds a fresh library on the production delivery paths. The factory decides where
    // personal-library records go; every test passes fromSettings, so the root setting, or its
    // absence, chooses the folder.
    std::unique_ptr<MacSyncCoordinator> library(PersonalCloudDelivery::ContainerFactory containers)
    {
        auto delivery = std::make_shared<RecordingDeliveryPaths>(*m_account.service, m_account.http, std::move(containers));
        // Uses a default-built CaptureRecovery.
        return std::make_unique<MacSyncCoordinator>(delivery, MacSyncCoordinator::CaptureRecovery());
    }

    // Writes the bytes as the finished capture's audio file and wraps its path in a capture
    // result. The remaining fields are fixed values these tests never vary.
    audio::MacCaptureResult capture(const QByteArray& bytes)
    {
        const QString path = m_scratch.path() + "/capture.m4a";
        EXPECT_TRUE(writeFile(path, bytes));
        return audio::MacCaptureResult{path, 42.0, true, true, {}, {}};
    }

    // Polls until the first recording reaches synced or failed, then returns it. EXPECT is used
    // rather than ASSERT, so on timeout the caller still gets the item and can print its error
    // message.
    static MacRecordingItem settled(const MacSyncCoordinator& library)
    {
        EXPECT_TRUE(waitUntil([&] {
            const MacSyncState state = library.recordings().first().syncState;
            return state == MacSyncState::synced || state == MacSyncState::failed;
        }));
        return library.recordings().first();
    }

    QTemporaryDir m_home;
    QTemporaryDir m_config;
    QTemporaryDir m_scratch;
    QTemporaryDir m_cloudRoot;
    // Every test gets XDG_DATA_HOME inside the temporary home; the out-of-the-box test unsets it
    // to reach the HOME fallback.
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", m_home.path().toLocal8Bit() + "/data"};
    FakeHttpServer m_server;
    // Built after m_server, which it takes by reference.
    SignedInAccount m_account{m_server};
};

} // namespace

TEST_F(DeliveryEndToEndTest, ARecordingForThePersonalCloudIsSyncedWithItsAudio)
{
    // An explicit root moves the personal library into m_cloudRoot.
    QSettings().setValue(FolderCloudContainer::kRootSettingsKey, m_cloudRoot.path());
    auto lib = library(&FolderCloudContainer::fromSettings);
    // The two nullopt arguments are the folder id and folder name that the team test fills with
    // "F3" and "Reviews".
    lib->addRecording(capture("the meeting's audio"), "Planning", MacSyncDestination::personalICloud(), std::nullopt,
                      std::nullopt, {});

    const MacRecordingItem item = settled(*lib);
    ASSERT_EQ(item.syncState, MacSyncState::synced) << item.syncErrorMessage.value_or("").toStdString();
    // For the personal library, the remote id is the local recording's own id as text rather than
    // one issued by a server.
    EXPECT_EQ(item.remoteRecordingID, uuidText(item.id()));

    // A second container over the same root reads back what the library wrote, so the record and
    // its asset are checked on disk, not through the library.
    FolderCloudContainer cloud(PersonalCloudDelivery::kContainerIdentifier, m_cloudRoot.path());
    const auto record = awaitTask(
        cloud.privateCloudDatabase().fetchRecord(CloudRecordID{"recording-" + uuidText(item.id())}));
    ASSERT_TRUE(record.hasValue());
    const auto asset = fieldOf<CloudAsset>(*record, "audioAsset");
    ASSERT_TRUE(asset.has_value());
    // The asset is a copy inside the cloud root, not the capture's own file.
    EXPECT_TRUE(asset->filePath.startsWith(m_cloudRoot.path() + '/'));
    EXPECT_EQ(readAll(asset->filePath), QByteArray("the meeting's audio"));
    // The local library also keeps its own copy of the audio in its audio directory.
    EXPECT_EQ(readAll(lib->audioDirectory() + '/' + item.audioFileName), QByteArray("the meeting's audio"));
}

// A new user's first recording for My Library: nothing set up, a fresh home
// folder. It lands in the library folder inside the program's data folder.
TEST_F(DeliveryEndToEndTest, OutOfTheBoxARecordingForMyLibraryIsSyncedIntoTheDataFolder)
{
    // With HOME set and XDG_DATA_HOME unset, the data folder falls back to HOME/.local/share, as
    // the XDG base-directory rules give.
    const ScopedEnvironment home("HOME", QFile::encodeName(m_home.path()));
    const ScopedEnvironment noDataHome("XDG_DATA_HOME", std::nullopt);
    const QString folder = m_home.path() + "/.local/share/CorvandleMac/PersonalLibrary";
    auto lib = library(&FolderCloudContainer::fromSettings);
    lib->addRecording(capture("the first meeting"), "Kick-off", MacSyncDestination::personalICloud(), std::nullopt,
                      std::nullopt, {});

    const MacRecordingItem item = settled(*lib);
    ASSERT_EQ(item.syncState, MacSyncState::synced) << item.syncErrorMessage.value_or("").toStdString();
    // The folder made on first use is private to its owner.
    EXPECT_EQ(modeOf(folder), 0700);
    FolderCloudContainer cloud(PersonalCloudDelivery::kContainerIdentifier, folder);
    const auto record = awaitTask(
        cloud.privateCloudDatabase().fetchRecord(CloudRecordID{"recording-" + uuidText(item.id())}));
    ASSERT_TRUE(record.hasValue());
    // The record also carries the local audio file name, so the cloud copy can be matched to the
    // local file.
    EXPECT_EQ(fieldOf<QString>(*record, "audioFileName"), item.audioFileName);
    const auto asset = fieldOf<CloudAsset>(*record, "audioAsset");
    ASSERT_TRUE(asset.has_value());
    EXPECT_TRUE(asset->filePath.startsWith(folder + '/'));
    EXPECT_EQ(readAll(asset->filePath), QByteArray("the first meeting"));
}

// A library folder that cannot be made or written to fails the recording with
// the text that names it; the recording stays in the local library.
TEST_F(DeliveryEndToEndTest, AnUnusableLibraryFolderFailsTheRecordingWithItsText)
{
    // A regular file where the folder should be means the folder can neither be made nor written
    // into.
    const QString blocked = m_cloudRoot.path() + "/a-file";
    ASSERT_TRUE(writeFile(blocked, "not a folder"));
    QSettings().setValue(FolderCloudContainer::kRootSettingsKey, blocked);
    auto lib = library(&FolderCloudContainer::fromSettings);
    lib->addRecording(capture("audio"), "Planning", MacSyncDestination::personalICloud(), std::nullopt, std::nullopt,
                      {});

    const MacRecordingItem item = settled(*lib);
    // The failure ends in the failed state, not in a retry that never settles.
    EXPECT_EQ(item.syncState, MacSyncState::failed);
    EXPECT_EQ(item.syncErrorMessage,
              QStringLiteral("The My Library folder cannot be used: make sure it can be created and written to (%1).")
                  .arg(blocked));
    // A failed delivery records no remote id.
    EXPECT_FALSE(item.remoteRecordingID.has_value());
    // The local audio survives the failed delivery.
    EXPECT_EQ(readAll(lib->audioDirectory() + '/' + item.audioFileName), QByteArray("audio"));
}

TEST_F(DeliveryEndToEndTest, ARecordingForATeamSpaceIsPublishedWithTheServicesId)
{
    // The prepare reply names this URL as the place to PUT the audio, so the upload returns to the
    // same loopback server under a path the test also scripts.
    const QUrl upload = m_server.url(QStringLiteral("/upload/u-7"));
    m_server.on("POST", "/team/T7/uploads/prepare",
                ScriptedReply::json(200, QJsonObject{{"uploadId", "u-7"}, {"putUrl", upload.toString()}}));
    m_server.on("PUT", "/upload/u-7", ScriptedReply::raw(200, {}, {}));
    m_server.on("POST", "/team/T7/recordings/publish",
                ScriptedReply::json(200, QJsonObject{{"recording", QJsonObject{{"id", "rec-77"}}}}));
    // Drops requests made while the account started, so the list below holds only the delivery's
    // own requests.
    m_server.clearRequests();
    auto lib = library(&FolderCloudContainer::fromSettings);

    lib->addRecording(capture("team audio"), "Pipeline review", MacSyncDestination::team("T7", "Sales"),
                      QStringLiteral("F3"), QStringLiteral("Reviews"), {});

    const MacRecordingItem item = settled(*lib);
    ASSERT_EQ(item.syncState, MacSyncState::synced) << item.syncErrorMessage.value_or("").toStdString();
    EXPECT_EQ(item.remoteRecordingID, QStringLiteral("rec-77"));
    QList<QByteArray> paths;
    for (const RecordedRequest& r : m_server.requests())
        paths.append(r.method + ' ' + r.path());
    // The order is fixed: prepare, then the upload, then publish.
    EXPECT_EQ(paths, QList<QByteArray>({"POST /team/T7/uploads/prepare", "PUT /upload/u-7",
                                        "POST /team/T7/recordings/publish"}));
    // The upload's body is the raw audio bytes.
    EXPECT_EQ(m_server.requests().at(1).body, QByteArray("team audio"));
    // The folder id given to addRecording reaches the publish request.
    EXPECT_EQ(m_server.requests().at(2).json().value("folderId"), QJsonValue("F3"));
}
