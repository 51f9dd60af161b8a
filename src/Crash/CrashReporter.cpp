/*
 * Writes logged exceptions to disk as JSON files and posts the files it finds at creation to a
 * backend. Every log entry received goes into a bounded ring; an exception entry is then
 * fingerprinted, counted against a cap and written together with the ring's contents. The ring and
 * the counts are each guarded by their own mutex. Pruning comes before uploading, and the upload
 * works from a single listing, so files written after that listing are not part of it.
 */
#include "Crash/CrashReporter.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Files.h"
#include "Core/Hash.h"
#include "Core/Text.h"
#include "Device/SystemInfo.h"
#include "Net/Http.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "SelfAudit/UtcStamp.h"

#include <algorithm>
#include <fmt/format.h>
#include <utility>
#include <vector>

namespace quamel {

namespace {

namespace fs = std::filesystem;

// Changing any of these three numbers, or the number of stack lines below, gives the same crash a
// different fingerprint from the one in files already written.
constexpr std::uint32_t HashSeed = 5381;
constexpr std::uint32_t HashMultiplier = 33;
constexpr std::uint32_t HashMix = 1566083941;
constexpr std::size_t StackKeyLines = 4;
constexpr int HttpBadRequest = 400;
constexpr int HttpNotFound = 404;

bool IsCrashFile(const fs::path& path)
{
    const std::string name = path.filename().string();
    return engine::StartsWith(name, "crash-") && engine::EndsWith(name, ".json");
}

// Throws when the directory is missing or unreadable; both callers catch that.
std::vector<fs::path> ListCrashFiles(const fs::path& directory)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.is_regular_file() && IsCrashFile(entry.path()))
            files.push_back(entry.path());
    return files;
}

// Joins the leading lines with a bar: five lines a, b, c, d, e give "a|b|c|d". Crashes that differ
// only in deeper frames therefore share a fingerprint. A shorter stack is used whole.
std::string StackKey(std::string_view stack)
{
    if (stack.empty())
        return {};
    std::vector<std::string> lines = engine::Split(stack, '\n');
    lines.resize(std::min(lines.size(), StackKeyLines));
    std::string key;
    for (std::size_t i = 0; i < lines.size(); ++i)
        key += (i ? "|" : "") + lines[i];
    return key;
}

// The time is that of handling the entry here. A stack is kept in the same string as its message,
// so one ring slot may span many lines of text.
std::string RingLine(const engine::LogEntry& entry)
{
    std::string line =
        fmt::format("[{}] {} {}", engine::LevelName(entry.Level), UtcStamp::RoundTrip(UtcStamp::Now()), entry.Message);
    if (!entry.Stack.empty()) {
        line += '\n';
        line += entry.Stack;
    }
    return line;
}

// The text must already hold at least the opening brace, since its last character decides whether
// a comma is needed. The value must be escaped beforehand; nothing is escaped here.
void AppendMember(std::string& json, std::string_view key, std::string_view escapedValue)
{
    json += json.back() == '{' ? "\"" : ",\"";
    json += key;
    json += "\":\"";
    json += escapedValue;
    json += '"';
}

// A success, or a 400 or 404 (the backend will never take that file), means the file is no longer needed.
bool UploadSettled(const engine::HttpResponse& reply)
{
    if (reply.Status == HttpBadRequest || reply.Status == HttpNotFound)
        return true;
    // Other outcomes, such as a 500 or a status of 0, leave the file on disk to be tried at a
    // later start.
    return reply.Succeeded() && reply.Status > 0 && reply.Status < HttpBadRequest;
}

} // namespace

CrashReporter::CrashReporter(std::string uploadBase)
    : _uploadBase(std::move(uploadBase))
{
}

std::string CrashReporter::UploadBase()
{
    if (const AppEntry* boot = AppEntry::Instance(); boot && !boot->ApiBaseUrl().empty())
        return boot->ApiBaseUrl();
    return AppEntry::BuiltInDevApiBase();
}

fs::path CrashReporter::Directory()
{
    return engine::Application::PersistentDataPath() / DirectoryName;
}

std::uint32_t CrashReporter::StringHash(std::string_view text)
{
    std::u16string units = engine::ToUtf16(text);
    if (const auto nul = units.find(u'\0'); nul != std::u16string::npos)
        units.resize(nul);
    std::uint32_t first = HashSeed;
    std::uint32_t second = HashSeed;
    // Units at even positions feed the first chain and those at odd positions the second. For "ab"
    // the chains end at 177604 and 177607. Unsigned arithmetic wraps at 32 bits, which the result
    // relies on.
    for (std::size_t i = 0; i < units.size(); i += 2) {
        first = (first * HashMultiplier) ^ units[i];
        // With an odd number of units the last one has no partner, so the second chain stops one
        // step earlier.
        if (i + 1 == units.size())
            break;
        second = (second * HashMultiplier) ^ units[i + 1];
    }
    return first + second * HashMix;
}

// An empty stack does not leave the message hash unchanged: empty text hashes to 371857150, so
// 162a16fe is still mixed in.
std::string CrashReporter::Fingerprint(std::string_view message, std::string_view stack)
{
    return fmt::format("{:08x}", StringHash(message) ^ StringHash(StackKey(stack)));
}

std::string CrashReporter::JsonEscape(std::string_view text)
{
    constexpr unsigned char firstPrintable = 0x20;
    constexpr unsigned char firstNonAscii = 0x80;
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte >= firstNonAscii) {
            const std::size_t start = position;
            // Decoding moves the position forward, so a valid sequence can be copied as its
            // original bytes. A genuine U+FFFD in the input takes the first branch too and comes
            // out the same.
            if (engine::DecodeUtf8(text, position) == engine::ReplacementCharacter)
                engine::AppendUtf8(out, engine::ReplacementCharacter);
            else
                out.append(text.substr(start, position - start));
            continue;
        }
        ++position;
        switch (byte) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < firstPrintable)
                out += fmt::format("\\u{:04x}", byte);
            else
                out += static_cast<char>(byte);
        }
    }
    return out;
}

void CrashReporter::OnCreated()
{
    // The directory has to be set before the subscription below, since a logged exception writes
    // into it.
    _directory = Directory();
    std::error_code ignored;
    fs::create_directories(_directory, ignored);
    Object().KeepAcrossScenes();
    engine::Log::MainThreadEntries().Subscribe(this, [this](const engine::LogEntry& entry) { OnLogEntry(entry); });
    Prune();
    // The coroutine gets its own copies of the directory and the base URL, and being static it
    // does not touch this object while suspended.
    engine::Spawn(UploadPending(_directory, _uploadBase.empty() ? UploadBase() : _uploadBase), "crash upload");
}

void CrashReporter::OnLogEntry(const engine::LogEntry& entry)
{
    // The ring is filled first so that the exception's own line is already there when the crash
    // file collects the log tail.
    AppendToRing(RingLine(entry));
    if (entry.Level == engine::LogLevel::Exception)
        WriteCrashFile(entry.Message, entry.Stack);
}

void CrashReporter::AppendToRing(std::string line)
{
    std::lock_guard lock(_ringMutex);
    if (_ring.size() >= RingSize)
        _ring.pop_front();
    _ring.push_back(std::move(line));
}

// The result is already escaped, separators included, so it goes into the JSON as it is; escaping
// it again would double every backslash.
std::string CrashReporter::LogTail()
{
    std::lock_guard lock(_ringMutex);
    std::string tail;
    for (const auto& line : _ring) {
        tail += JsonEscape(line);
        tail += "\\n";
    }
    return tail;
}

// A new fingerprint starts at 0, so successive calls return 1, 2, 3 and then 0. A claim is not
// given back when the write fails afterwards.
int CrashReporter::ClaimSample(const std::string& fingerprint)
{
    std::lock_guard lock(_countsMutex);
    int& written = _counts[fingerprint];
    if (written >= PerFingerprintCap)
        return 0;
    return ++written;
}

void CrashReporter::WriteCrashFile(std::string_view message, std::string_view stack)
{
    const std::string fingerprint = Fingerprint(message, stack);
    const int sample = ClaimSample(fingerprint);
    if (sample == 0)
        return;
    try {
        // The prefix and extension must match IsCrashFile, or pruning and uploading would pass the
        // file over. The GUID keeps crashes with the same time stamp apart.
        const fs::path path =
            _directory / ("crash-" + UtcStamp::Compact(UtcStamp::Now()) + "-" + engine::NewGuidHex() + ".json");
        // The build's and the machine's names are escaped too: a stray backslash in a device model would
        // otherwise make a file that no parser, and so no backend, accepts.
        std::string json = "{";
        AppendMember(json, "version", JsonEscape(QUAMEL_VERSION));
        AppendMember(json, "platform", JsonEscape(engine::SystemInfo::PlatformName()));
        AppendMember(json, "device", JsonEscape(engine::ReplaceAll(engine::SystemInfo::DeviceModel(), "\"", "")));
        AppendMember(json, "fingerprint", fingerprint);
        json += ",\"sample_index\":" + std::to_string(sample);
        AppendMember(json, "message", JsonEscape(message));
        AppendMember(json, "stack", JsonEscape(stack));
        AppendMember(json, "log_tail", LogTail());
        json += '}';
        if (const auto error = engine::Files::WriteAtomic(path, json))
            engine::Log::Warning("CrashReporter: write failed: {}", *error);
    } catch (...) {
        // Logged as a warning, because an exception entry would itself ask for another crash file.
        engine::Log::Warning("CrashReporter: write failed: {}", engine::DescribeException(std::current_exception()));
    }
}

void CrashReporter::Prune()
{
    try {
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        for (const auto& path : ListCrashFiles(_directory))
            files.emplace_back(fs::last_write_time(path), path);
        if (files.size() <= TotalDiskCap)
            return;
        // Pairs compare by write time first and by path on a tie, so the oldest files come first.
        // With 53 files the first 3 are removed.
        std::sort(files.begin(), files.end());
        const std::size_t excess = files.size() - TotalDiskCap;
        for (std::size_t i = 0; i < excess; ++i) {
            std::error_code ignored;
            fs::remove(files[i].second, ignored);
        }
        engine::Log::Info("[CrashReporter] pruned {} old crash file(s) (cap={}).", excess, TotalDiskCap);
    } catch (...) {
        engine::Log::Warning("CrashReporter: prune failed: {}", engine::DescribeException(std::current_exception()));
    }
}

// Sends one file at a time. The parameters are taken by value because a coroutine can outlive the
// arguments of its caller.
engine::Task<> CrashReporter::UploadPending(fs::path directory, std::string baseUrl)
{
    std::vector<fs::path> files;
    try {
        files = ListCrashFiles(directory);
    } catch (...) {
        co_return;
    }
    for (const auto& file : files) {
        try {
            const auto bytes = engine::Files::ReadBytes(file);
            if (bytes) {
                engine::HttpRequest request;
                request.Method = "POST";
                request.Url = baseUrl + "/api/crashes";
                request.Headers = {{"content-type", "application/json"}};
                request.Body = *bytes;
                request.SendEmptyBody = true;
                request.TimeoutSeconds = UploadTimeoutSeconds;
                const engine::HttpResponse reply = co_await engine::Http::Fetch(std::move(request));
                if (UploadSettled(reply)) {
                    std::error_code ignored;
                    fs::remove(file, ignored);
                }
            }
        } catch (...) {
            // One file that cannot be sent must not keep the others from going.
        }
        // Placed after the handler so that the pause follows failures as well as successes; C++
        // does not allow co_await inside a catch block.
        co_await engine::Wait::RealSeconds(SecondsBetweenUploads);
    }
}

} // namespace quamel
