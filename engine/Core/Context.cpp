/*
 * Keeps the running contexts as a chain through one file-level pointer: constructing a context
 * makes it current and remembers the one before, and destroying it puts that one back, so contexts
 * must end in the reverse order of their creation. The environment functions work on the current
 * context's own map, not on the process's variables, and throw through `Current` when no context
 * runs.
 */
#include "Core/Context.h"

#include "Core/PostQueue.h"
#include "Core/Task.h"
#include "Core/Time.h"

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace engine {

namespace {
Context* current = nullptr;
}

Context::Context(ContextConfig config)
    : _config(std::move(config))
    , _mainThread(std::this_thread::get_id())
    , _clock(std::make_unique<Clock>(_config.ManualClock))
    , _posted(std::make_shared<PostQueue>())
    , _tasks(std::make_unique<TaskScheduler>())
    , _previous(current)
{
    if (_config.InheritProcessEnvironment) {
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            // `try_emplace` keeps an entry the config already holds, so a configured value wins.
            // The split is at the first '=': "A=b=c" gives A the value "b=c".
            if (equals != std::string::npos)
                _config.Environment.try_emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    current = this;
}

Context::~Context()
{
    // Tasks go first: their frames may still hold handles into the stores below.
    _tasks.reset();
    // Done before `current` is put back, so a store's destructor still finds this context.
    while (!_slots.empty())
        _slots.pop_back();
    current = _previous;
}

Context& Context::Current()
{
    if (!current)
        throw std::logic_error("no engine context is running");
    return *current;
}

Context* Context::TryCurrent()
{
    return current;
}

std::optional<std::string> Env::Get(const std::string& name)
{
    auto& environment = Context::Current().Environment();
    if (auto found = environment.find(name); found != environment.end())
        return found->second;
    return std::nullopt;
}

std::string Env::Value(const std::string& name)
{
    return Get(name).value_or("");
}

bool Env::IsSet(const std::string& name)
{
    return !Value(name).empty();
}

void Env::Set(const std::string& name, const std::string& value)
{
    Context::Current().Environment()[name] = value;
}

void Env::Unset(const std::string& name)
{
    Context::Current().Environment().erase(name);
}

} // namespace engine
