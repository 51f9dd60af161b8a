/*
 * Runs registered handlers from the terminate hook, then passes control to the previously
 * installed one.
 */
#include "Core/Process.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace engine {

namespace {

struct Handlers {
    std::mutex Mutex;
    std::vector<Process::UnhandledHandler> List;
    std::terminate_handler Previous = nullptr;
};

Handlers& All()
{
    static Handlers handlers;
    return handlers;
}

[[noreturn]] void OnTerminate()
{
    // Null when terminate was called with no exception in flight, so handlers must check it.
    const std::exception_ptr error = std::current_exception();
    {
        std::lock_guard lock(All().Mutex);
        for (const auto& handler : All().List) {
            try {
                handler(error, true);
            } catch (...) {
            }
        }
    }
    if (All().Previous)
        All().Previous();
    std::abort();
}

} // namespace

void Process::OnUnhandledException(UnhandledHandler handler)
{
    std::lock_guard lock(All().Mutex);
    // Installed once only: a second `set_terminate` would return `OnTerminate` itself as
    // `Previous`, and it would call itself.
    if (All().List.empty())
        All().Previous = std::set_terminate(OnTerminate);
    All().List.push_back(std::move(handler));
}

} // namespace engine
