#pragma once

#include "Core/Task.h"

#include <optional>
#include <string>

namespace quamel {

/// The one way the user renames themself: clean the name, keep it locally, push it to the backend profile and
/// tell the room.
class ProfileNameFlow {
public:
    /// In UTF-16 units.
    static constexpr int MaxLength = 32;

    /// Trimmed, without control characters, at most 32 units (never half a surrogate pair); none when nothing
    /// is left.
    static std::optional<std::string> Sanitize(const std::string& raw);
    /// The name applied, or none when `raw` gave no usable name. A backend failure is logged and the name kept.
    static engine::Task<std::optional<std::string>> Apply(std::string raw);
};

} // namespace quamel
