#pragma once

#include <optional>
#include <string>

namespace quamel {

/// The directory where this instance keeps its per-run files: the persistent data directory, or its
/// subdirectory "inst-" + `QUAMEL_INSTANCE` so that several instances on one machine keep apart. Fixed by its
/// first use.
class InstancePaths {
public:
    /// `QUAMEL_INSTANCE`, none when unset.
    static std::optional<std::string> Id();
    static bool IsInstanced();
    static const std::string& Dir();
    /// `name` inside `Dir()`.
    static std::string File(const std::string& name);
};

} // namespace quamel
