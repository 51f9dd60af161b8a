#pragma once

#include <string>
#include <string_view>

namespace engine {

/// The preference store: small named values that outlive the process. Each key holds one string, int or float;
/// setting a key replaces what it held, and reading it as another type gives the fallback. The values live in the
/// running context, read from `<DataDirectory>/prefs.json` on first use, and reach the file only through `Save`.
/// A file that cannot be read as preferences is logged, kept beside it as `prefs.json.corrupt`, and the store starts
/// empty. Main thread only.
struct Prefs {
    static std::string GetString(std::string_view key, std::string_view fallback = {});
    static void SetString(std::string_view key, std::string_view value);
    static int GetInt(std::string_view key, int fallback = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float fallback = 0.0F);
    static void SetFloat(std::string_view key, float value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    /// Writes every value to the file in one atomic step. False, with a warning logged, when it cannot.
    static bool Save();
};

} // namespace engine
