#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace engine {

class Clock;
class PostQueue;
class TaskScheduler;

struct ContextConfig {
    /// Where preferences and every persistent file go.
    std::filesystem::path DataDirectory;
    /// The read-only assets that ship beside the executable.
    std::filesystem::path StreamingAssets;
    /// Variables seen through `Env`; the process's own are copied in first unless told otherwise.
    std::map<std::string, std::string> Environment;
    bool InheritProcessEnvironment = true;
    /// Steps time only when told to, for tests.
    bool ManualClock = false;
    /// What running inside the editor means elsewhere: development defaults.
    bool Dev = false;
    /// When set, ICE candidates are gathered on this address only.
    std::string IceAddress;
};

/// The state of one running engine: its clock, environment, data directory, posted work, tasks and the slots
/// of the process-wide stores. A test makes a new one and gets a clean process. Exactly one is current.
class Context {
public:
    explicit Context(ContextConfig config);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static Context& Current();
    static Context* TryCurrent();

    const ContextConfig& Config() const { return _config; }
    Clock& Time() { return *_clock; }
    /// Shared, so that threads that outlive a call can still post into it and are ignored once it is gone.
    const std::shared_ptr<PostQueue>& Posted() { return _posted; }
    TaskScheduler& Tasks() { return *_tasks; }
    bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }

    /// The state of a process-wide store: made on first use, destroyed with the context, newest first.
    template <class T>
    T& Slot()
    {
        const std::type_index key(typeid(T));
        if (auto found = _slotIndex.find(key); found != _slotIndex.end())
            return *static_cast<T*>(_slots[found->second].Pointer.get());
        auto owned = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        T* pointer = static_cast<T*>(owned.get());
        _slotIndex.emplace(key, _slots.size());
        _slots.push_back({std::move(owned)});
        return *pointer;
    }

    std::map<std::string, std::string>& Environment() { return _config.Environment; }

private:
    struct SlotEntry {
        std::shared_ptr<void> Pointer;
    };

    ContextConfig _config;
    std::thread::id _mainThread;
    std::unique_ptr<Clock> _clock;
    std::shared_ptr<PostQueue> _posted;
    std::unique_ptr<TaskScheduler> _tasks;
    std::vector<SlotEntry> _slots;
    std::map<std::type_index, std::size_t> _slotIndex;
    Context* _previous = nullptr;
};

/// The process environment as the running context sees it.
struct Env {
    /// The value, or none when the variable is not set.
    static std::optional<std::string> Get(const std::string& name);
    /// The value, or "" when unset.
    static std::string Value(const std::string& name);
    /// Set and not empty.
    static bool IsSet(const std::string& name);
    static void Set(const std::string& name, const std::string& value);
    static void Unset(const std::string& name);
};

} // namespace engine
