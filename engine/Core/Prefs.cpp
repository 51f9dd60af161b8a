/*
 * Keeps typed key-value preferences in a slot of the running context and mirrors them to a JSON
 * file. Every access goes through `State`, which loads the file the first time, so reads and
 * writes share one in-memory map. `Save` turns that map back into per-type maps and writes them
 * out; until then changes exist only in memory.
 */
#include "Core/Prefs.h"

#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Json.h"
#include "Core/Log.h"

#include <filesystem>
#include <map>
#include <variant>

namespace engine {

namespace {

constexpr std::string_view FileName = "prefs.json";
constexpr std::string_view CorruptSuffix = ".corrupt";

/// What `prefs.json` holds: one map a type, so that an int and a whole-number float stay apart.
struct PrefsFile {
    std::map<std::string, std::string> strings;
    std::map<std::string, int> ints;
    std::map<std::string, float> floats;
    ENGINE_RECORD(PrefsFile, strings, ints, floats)
};

using PrefValue = std::variant<std::string, int, float>;

/// The store's state in the running context.
struct PrefsState {
    bool Loaded = false;
    // The transparent comparator lets `find` and `contains` take a `string_view` without building
    // a string.
    std::map<std::string, PrefValue, std::less<>> Values;
};

/// None when the context has no data directory, which keeps the store in memory.
std::optional<std::filesystem::path> FilePath()
{
    const std::filesystem::path& folder = Context::Current().Config().DataDirectory;
    if (folder.empty())
        return std::nullopt;
    return folder / FileName;
}

/// Keeps the unreadable bytes beside the file before the next save replaces them.
void KeepCorruptCopy(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path copy = path;
    // `+=` extends the file name itself, where `/=` would make a path below it.
    copy += CorruptSuffix;
    if (const auto error = Files::WriteAtomic(copy, bytes))
        Log::Warning("[Prefs] could not keep a copy of the unreadable file: {}", *error);
}

void Load(PrefsState& state, const std::filesystem::path& path)
{
    const auto text = Files::ReadText(path);
    if (!text) {
        std::error_code error;
        // A missing file is the normal first run and stays silent; only a file that exists but
        // cannot be read is worth a warning. The `error_code` overload keeps the check from
        // throwing.
        if (std::filesystem::exists(path, error))
            Log::Warning("[Prefs] cannot read {}, starting empty", path.string());
        return;
    }
    try {
        const auto file = json::Read<PrefsFile>(*text);
        if (!file)
            return;
        // If a hand-edited file has one key in several maps, the later loop wins: a key in both
        // `ints` and `floats` ends up a float.
        for (const auto& [key, value] : file->strings)
            state.Values[key] = value;
        for (const auto& [key, value] : file->ints)
            state.Values[key] = value;
        for (const auto& [key, value] : file->floats)
            state.Values[key] = value;
    } catch (const json::ReadError& error) {
        state.Values.clear();
        Log::Warning("[Prefs] {} is not valid, starting empty: {}", path.string(), error.what());
        KeepCorruptCopy(path, *text);
    }
}

PrefsState& State()
{
    auto& state = Context::Current().Slot<PrefsState>();
    if (!state.Loaded) {
        // Set before loading, so a failed load is not retried on each access and cannot later
        // overwrite values set in memory.
        state.Loaded = true;
        if (const auto path = FilePath())
            Load(state, *path);
    }
    return state;
}

// The stored type must match exactly, with no conversion: after `SetInt("volume", 1)`,
// `GetFloat("volume", 0.5F)` returns 0.5.
template <class T>
T Get(std::string_view key, T fallback)
{
    const auto& values = State().Values;
    const auto found = values.find(key);
    if (found == values.end())
        return fallback;
    if (const T* value = std::get_if<T>(&found->second))
        return *value;
    return fallback;
}

// Assigning the whole variant lets a key change type, and an existing key is reused without
// allocating a new string.
void Set(std::string_view key, PrefValue value)
{
    auto& values = State().Values;
    if (const auto found = values.find(key); found != values.end())
        found->second = std::move(value);
    else
        values.emplace(std::string(key), std::move(value));
}

// The inverse of `Load`. A key has one value in the store, so it lands in exactly one of the three
// maps.
PrefsFile ToFile(const PrefsState& state)
{
    PrefsFile file;
    for (const auto& [key, value] : state.Values) {
        if (const auto* text = std::get_if<std::string>(&value))
            file.strings.emplace(key, *text);
        else if (const auto* number = std::get_if<int>(&value))
            file.ints.emplace(key, *number);
        else
            file.floats.emplace(key, std::get<float>(value));
    }
    return file;
}

} // namespace

std::string Prefs::GetString(std::string_view key, std::string_view fallback)
{
    return Get<std::string>(key, std::string(fallback));
}

void Prefs::SetString(std::string_view key, std::string_view value)
{
    // A `string_view` converts to `std::string` only explicitly, so the variant cannot be built
    // from the view.
    Set(key, std::string(value));
}

int Prefs::GetInt(std::string_view key, int fallback)
{
    return Get<int>(key, fallback);
}

void Prefs::SetInt(std::string_view key, int value)
{
    Set(key, value);
}

float Prefs::GetFloat(std::string_view key, float fallback)
{
    return Get<float>(key, fallback);
}

void Prefs::SetFloat(std::string_view key, float value)
{
    Set(key, value);
}

bool Prefs::HasKey(std::string_view key)
{
    return State().Values.contains(key);
}

void Prefs::DeleteKey(std::string_view key)
{
    auto& values = State().Values;
    if (const auto found = values.find(key); found != values.end())
        values.erase(found);
}

// Clears memory only; the file keeps its old contents until `Save`.
void Prefs::DeleteAll()
{
    State().Values.clear();
}

bool Prefs::Save()
{
    // Fetching the state first loads the file if nothing has yet; otherwise a save before any read
    // would replace the stored values with an empty set.
    const PrefsState& state = State();
    const auto path = FilePath();
    if (!path) {
        Log::Warning("[Prefs] not saved: the context has no data directory");
        return false;
    }
    if (const auto error = Files::WriteAtomic(*path, json::Write(ToFile(state)))) {
        Log::Warning("[Prefs] not saved: {}", *error);
        return false;
    }
    return true;
}

} // namespace engine
