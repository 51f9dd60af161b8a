#pragma once

#include <exception>
#include <functional>

namespace engine {

/// What happens to the process as a whole.
struct Process {
    using UnhandledHandler = std::function<void(const std::exception_ptr& error, bool terminating)>;
    /// Called with an exception that nothing caught (one that left a thread, say) before the process ends.
    /// Handlers run on the failing thread and must only write text.
    static void OnUnhandledException(UnhandledHandler handler);
};

} // namespace engine
