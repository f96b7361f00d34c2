/*
 * Looks up a header by name without regard to case, giving the first match's value or nothing.
 */
#include "common/HttpClient.h"

namespace corvandle {

std::optional<QByteArray> findHeader(const HttpHeaders& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace corvandle
