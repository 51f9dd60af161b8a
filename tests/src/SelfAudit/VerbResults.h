#pragma once

#include "Core/Files.h"
#include "Core/Text.h"
#include "SelfAudit/DebugControlChannel.h"

#include <string>
#include <vector>

namespace verb_testing {

/// Runs the command straight, as the poll would, and gives the result lines it appended without their frame numbers.
inline std::vector<std::string> RunVerb(quamel::DebugControlChannel& channel, const std::string& command)
{
    const std::string before = engine::Files::ReadText(channel.ResultPath()).value_or("");
    channel.Execute(command);
    const std::string after = engine::Files::ReadText(channel.ResultPath()).value_or("");
    std::vector<std::string> lines;
    for (const std::string& line : engine::Split(after.substr(before.size()), '\n', engine::SplitOptions::DropEmpty))
        lines.push_back(line.substr(line.find(": ") + 2));
    return lines;
}

} // namespace verb_testing
