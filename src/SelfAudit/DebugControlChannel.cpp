#include "SelfAudit/DebugControlChannel.h"

#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "SelfAudit/InstancePaths.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <limits>

namespace quamel {

std::optional<DebugControlChannel::Command> DebugControlChannel::Parse(std::string_view text)
{
    Command command;
    command.Text = engine::Trim(text);
    command.Parts = engine::Split(command.Text, ' ', engine::SplitOptions::DropEmpty);
    if (command.Parts.empty())
        return std::nullopt;
    command.Parts.front() = engine::ToLowerAscii(command.Parts.front());
    return command;
}

void DebugControlChannel::Execute(const std::string& cmd)
{
    const auto command = Parse(cmd);
    if (!command)
        return;
    const auto& verbs = Verbs();
    const auto found = verbs.find(command->Verb());
    if (found == verbs.end()) {
        Result("unknown cmd '" + command->Verb() + "'");
        return;
    }
    try {
        found->second(*this, *command);
    } catch (...) {
        Result("cmd '" + command->Verb() + "' threw: " + engine::ExceptionMessage(std::current_exception()));
    }
}

void DebugControlChannel::Result(const std::string& text)
{
    const std::string line = fmt::format("{}: {}", engine::Time::FrameCount(), text);
    engine::Log::Info("[DbgCtl] {}", line);
    // The logged line is the only trace of a result that cannot be appended; saying so again would add nothing.
    (void)engine::Files::AppendText(_resultPath, line + "\n");
}

float DebugControlChannel::ParseF(const std::vector<std::string>& parts, std::size_t index)
{
    if (index >= parts.size())
        return 0;
    const std::string trimmed = engine::Trim(parts[index]);
    std::string_view text = trimmed;
    // A plus sign is allowed in front, but only in front of a number, not of another sign.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return 0;
    return value;
}

int DebugControlChannel::ParseIndex(const std::vector<std::string>& parts, std::size_t index, int whenMissing)
{
    if (index >= parts.size())
        return whenMissing;
    const float value = std::trunc(ParseF(parts, index));
    constexpr auto lowest = static_cast<float>(std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<float>(std::numeric_limits<int>::max());
    if (value <= lowest)
        return std::numeric_limits<int>::min();
    if (value >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

void DebugControlChannel::OnCreated()
{
    Object().KeepAcrossScenes();
    _cmdPath = InstancePaths::File(CmdFile);
    _resultPath = InstancePaths::File(ResultFile);
}

void DebugControlChannel::OnEnabled()
{
    StartRoutine(Poll());
}

void DebugControlChannel::OnDisabled()
{
    StopRoutines();
}

engine::Task<> DebugControlChannel::Poll()
{
    for (;;) {
        co_await engine::Wait::RealSeconds(PollSeconds);
        if (auto command = TakeCommand())
            Execute(*command);
    }
}

std::optional<std::string> DebugControlChannel::TakeCommand()
{
    // A file that is locked, half-written or unreadable simply counts as no command until the next look.
    try {
        std::error_code ignored;
        if (!std::filesystem::exists(_cmdPath, ignored))
            return std::nullopt;
        const auto text = engine::Files::ReadText(_cmdPath);
        if (!text)
            return std::nullopt;
        std::string command = engine::Trim(*text);
        if (command.empty())
            return std::nullopt;
        // Gone before it runs, so that a command which changes the scene is not taken twice.
        std::filesystem::remove(_cmdPath, ignored);
        return command;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace quamel
