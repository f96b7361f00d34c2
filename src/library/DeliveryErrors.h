#pragma once

// The failures both delivery paths share, as the texts stored on a recording.

#include "account/MacAuthError.h"
#include "library/CloudRecord.h"
#include "library/RecordingDelivery.h"

namespace corvandle::library {

// The recording's audio file is not there (name: the file's name, never its folder).
DeliveryError audioFileMissingError(const QString& fileName);
// The recording's audio file is there but cannot be read.
DeliveryError audioFileUnreadableError(const QString& fileName);

// A JSON body or payload that cannot be written (a number JSON has no form for).
DeliveryError unwritableJsonError();

DeliveryError deliveryError(const CloudError& error);

// An account failure as the recording shows it. A token request that ended because
// the session it was asked for is gone reads as "not signed in": the delivery never
// goes on with another account's token, and an empty text would explain nothing.
DeliveryError deliveryError(const account::AccountError& error);

} // namespace corvandle::library
