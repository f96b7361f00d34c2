/*
 * Builds the DeliveryError values that both delivery paths store on a recording. Each one is a
 * domain, a numeric code and a user-facing text. File and JSON failures get fixed domains, while
 * cloud and account failures are turned into this shape.
 */
#include "library/DeliveryErrors.h"

namespace corvandle::library {

namespace {
const QString kFileDomain = QStringLiteral("CorvandleFile");
const QString kAccountDomain = QStringLiteral("CorvandleAccount");
} // namespace

DeliveryError audioFileMissingError(const QString& fileName)
{
    return {kFileDomain, 4,
            QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(fileName)};
}

DeliveryError audioFileUnreadableError(const QString& fileName)
{
    return {kFileDomain, 256, QStringLiteral("The file “%1” couldn’t be read.").arg(fileName)};
}

DeliveryError unwritableJsonError()
{
    return {QStringLiteral("CorvandleJSON"), 0,
            QStringLiteral("The data couldn’t be written because it isn’t in the correct format.")};
}

// Copies the domain, code and text as they are. The server record attached to a changed-record
// error does not carry over.
DeliveryError deliveryError(const CloudError& error)
{
    return {CloudError::kDomain, error.code, error.description};
}

DeliveryError deliveryError(const account::AccountError& error)
{
    // A cancelled error is replaced before anything is read from it, so both the code and the text
    // below come from the not-signed-in error.
    const account::AccountError shown =
        error.isCancelled() ? account::AccountError(account::MacAuthError::notSignedIn()) : error;
    const auto* auth = shown.authError();
    // An account error with no auth error inside gets code 0. Its text still comes from
    // localizedDescription.
    return {kAccountDomain, auth ? static_cast<int>(auth->kind()) : 0, shown.localizedDescription()};
}

} // namespace corvandle::library
