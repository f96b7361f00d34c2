#pragma once

// Reads one field of a cloud record as the type it should hold.

#include "library/CloudRecord.h"

#include <optional>

namespace corvandle::test {

template <class T>
std::optional<T> fieldOf(const library::CloudRecord& record, const QString& key)
{
    const auto value = record.value(key);
    if (!value)
        return std::nullopt;
    if (const T* held = std::get_if<T>(&*value))
        return *held;
    return std::nullopt;
}

} // namespace corvandle::test
