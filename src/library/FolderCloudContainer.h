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
    // The setting holding the root folder: an absolute path, or nothing.
    static const QString kRootSettingsKey;

    // rootFolder: where containers live. Empty or relative means none is configured:
    // the account status is then noAccount, so nothing claims a delivery it never made.
    FolderCloudContainer(const QString& containerIdentifier, const QString& rootFolder);

    // The container with the root folder of the user's settings (kRootSettingsKey), read now.
    static std::shared_ptr<CloudContainer> fromSettings(const QString& containerIdentifier);

    QCoro::Task<Expected<CloudAccountStatus, CloudError>> accountStatus() override;
    CloudDatabase& privateCloudDatabase() override { return m_privateDatabase; }

private:
    bool m_configured;
    FolderCloudDatabase m_privateDatabase;
};

} // namespace corvandle::library
