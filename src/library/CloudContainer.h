#pragma once

// The cloud database that holds the personal cloud library: a container, named by an
// identifier, with an account status and the signed-in user's private database of
// zones and records. Implementations: FolderCloudContainer (a folder on this machine).
//
// Threading: called and resumed on the main thread. An operation may outlive the
// object it was started on: implementations keep what their pending work needs alive
// themselves, so a caller may drop the container while an operation runs.

#include "common/Expected.h"
#include "library/CloudRecord.h"

#include <QCoroTask>
#include <QList>
#include <QPair>

namespace corvandle::library {

enum class CloudAccountStatus {
    couldNotDetermine,
    available,
    restricted,
    noAccount,
    temporarilyUnavailable,
};

// The outcome of each record of a save, by record id, in the order the records were given.
using CloudRecordSaveResults = QList<QPair<CloudRecordID, Expected<CloudRecord, CloudError>>>;

class CloudDatabase {
public:
    enum class SavePolicy {
        // The saved record replaces the stored one whole: fields it does not carry,
        // an old asset included, are gone afterwards.
        allKeys,
        // The record is saved only when none with its id is stored yet; otherwise its
        // result is serverRecordChanged carrying the stored record. Of two savers
        // racing for one id, exactly one wins.
        ifServerRecordUnchanged,
    };

    virtual ~CloudDatabase() = default;

    // unknownItem when no record has the id; zoneNotFound when its zone does not exist.
    virtual QCoro::Task<Expected<CloudRecord, CloudError>> fetchRecord(CloudRecordID recordID) = 0;

    // Saves the records, copying their assets in. An error of the whole operation fails
    // it; otherwise each record has its own result. Atomically: when one record fails,
    // none is saved (the others answer batchRequestFailed).
    virtual QCoro::Task<Expected<CloudRecordSaveResults, CloudError>>
    modifyRecords(QList<CloudRecord> recordsToSave, SavePolicy savePolicy, bool atomically) = 0;

    // Creates the zones; saving a zone that exists succeeds and changes nothing.
    virtual QCoro::Task<Expected<void, CloudError>> modifyRecordZones(QList<CloudZoneID> zonesToSave) = 0;
};

class CloudContainer {
public:
    virtual ~CloudContainer() = default;

    virtual QCoro::Task<Expected<CloudAccountStatus, CloudError>> accountStatus() = 0;
    // The signed-in user's database; lives as long as the container.
    virtual CloudDatabase& privateCloudDatabase() = 0;
    // Where the user finds the library (a folder), named when it cannot be used.
    virtual QString location() const = 0;
};

} // namespace corvandle::library
