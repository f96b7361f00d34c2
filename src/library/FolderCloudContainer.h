#pragma once

// The cloud database kept in a folder of this machine: the personal cloud library
// where no cloud service can be reached. Every record is one JSON file, every asset
// one file beside it:
//
//   <root>/<container>/private/<owner>/<zone>/records/<record name>.json
//   <root>/<container>/private/<owner>/<zone>/assets/<record name>/<asset id>
//
// (each name percent-encoded into one file name). Folders are 0700, files 0600.
//
// Several processes may share one root. A record file is replaced by renaming a
// complete new file over it, so a reader never sees half a record; a create-if-absent
// save links its complete file into place, which fails when the name exists, so of
// two processes racing for one record exactly one wins and the other reads the
// winner's record. All file work, asset copies included, runs on Qt's thread pool.

#include "library/CloudContainer.h"

#include <QString>

#include <memory>

namespace corvandle::library {

class FolderCloudDatabase final : public CloudDatabase {
public:
    // folder: the database's own folder; created on first use.
    explicit FolderCloudDatabase(QString folder);

    QCoro::Task<Expected<CloudRecord, CloudError>> fetchRecord(CloudRecordID recordID) override;
    // Atomic over the checks made before anything is written (zone, asset files, an
    // existing record for a create-if-absent save); a write failure in the middle of
    // several records can leave the earlier ones saved.
    QCoro::Task<Expected<CloudRecordSaveResults, CloudError>>
    modifyRecords(QList<CloudRecord> recordsToSave, SavePolicy savePolicy, bool atomically) override;
    QCoro::Task<Expected<void, CloudError>> modifyRecordZones(QList<CloudZoneID> zonesToSave) override;

private:
    QString m_folder;
};

class FolderCloudContainer final : public CloudContainer {
public:
    // The setting that moves the root folder elsewhere (an absolute path), for example
    // into a folder that another program keeps in step with a cloud service.
    static const QString kRootSettingsKey;

    // rootFolder: where containers live. The account status is available only while
    // that folder can be used: it exists or can be made (0700, with its missing
    // parents), and this user can write into it. Otherwise, and for an empty or
    // relative path, it is noAccount, so nothing claims a delivery it never made.
    FolderCloudContainer(const QString& containerIdentifier, const QString& rootFolder);

    // Without the setting: "PersonalLibrary" in the application's data folder.
    static QString defaultRootFolder();
    // The container in the folder of the user's settings (kRootSettingsKey), or in the
    // default folder while that setting is missing or empty; the setting is read now.
    static std::shared_ptr<CloudContainer> fromSettings(const QString& containerIdentifier);

    // Makes the root folder when it is missing; the file work runs on Qt's thread pool.
    QCoro::Task<Expected<CloudAccountStatus, CloudError>> accountStatus() override;
    CloudDatabase& privateCloudDatabase() override { return m_privateDatabase; }
    // The root folder as given.
    QString location() const override { return m_givenRoot; }

private:
    QString m_givenRoot;
    QString m_root; // empty when none is configured
    FolderCloudDatabase m_privateDatabase;
};

} // namespace corvandle::library
