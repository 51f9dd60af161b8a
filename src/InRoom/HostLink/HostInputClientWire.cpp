/*
 * Turns pointer, wheel and key input into the small JSON texts the host reads, and reads the
 * host's cursor position back out of incoming frames. The op builders are pure formatting and
 * touch no state. In the other direction a packet is unwrapped, its two coordinates are searched
 * for as text, and a complete pair is clamped and stored with its arrival time. The debug line
 * derives the cursor's freshness from that time.
 */
#include "Core/Text.h"
#include "Core/Time.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"
#include "InRoom/Session/RoomStateSync.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace quamel {

namespace {

// The characters that may make up a number, exponent included, so 1e-3 is taken as one run.
constexpr std::string_view NumberCharacters = "0123456789+-.eE";

const char* Action(bool down)
{
    return down ? "d" : "u";
}

} // namespace

// fmt writes a full stop whatever the process's locale, which the host's parser expects.
std::string HostInputClient::MoveOp(float u, float v)
{
    // Adding 0.0F turns a negative zero into a plain one, so 0.0000 is written and not -0.0000.
    // Doubled braces are fmt's escape for literal ones: (0.5, 0.25) gives
    // {"op":"m","x":0.5000,"y":0.2500}.
    return fmt::format(R"({{"op":"m","x":{:.4f},"y":{:.4f}}})", u + 0.0F, v + 0.0F);
}

std::string HostInputClient::ButtonOp(int button, bool down, float u, float v)
{
    return fmt::format(R"({{"op":"b","btn":{},"action":"{}","x":{:.4f},"y":{:.4f}}})", button, Action(down), u + 0.0F,
                       v + 0.0F);
}

std::string HostInputClient::WheelOp(int dy)
{
    // The wheel op carries vertical movement alone; dx is fixed at 0.
    return fmt::format(R"({{"op":"s","dx":0,"dy":{}}})", dy);
}

std::string HostInputClient::KeyOp(int vk, bool down, int mods)
{
    return fmt::format(R"({{"op":"k","kc":{},"action":"{}","mods":{}}})", vk, Action(down), mods);
}

// Searches the text instead of parsing the JSON: the first occurrence of the key decides, then the
// next colon, then the run of number characters after any blanks. The key is passed with its
// quotes, so "x" does not match inside "dx". From {"x": 0.25,"y":1} the key "x" yields 0.25.
std::optional<float> HostInputClient::TryParseField(std::string_view text, std::string_view quotedKey)
{
    if (text.empty() || quotedKey.empty())
        return std::nullopt;
    const std::size_t key = text.find(quotedKey);
    if (key == std::string_view::npos)
        return std::nullopt;
    const std::size_t colon = text.find(':', key + quotedKey.size());
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::size_t start = colon + 1;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    if (start >= text.size())
        return std::nullopt;
    std::size_t end = start;
    while (end < text.size() && NumberCharacters.find(text[end]) != std::string_view::npos)
        ++end;
    if (end == start)
        return std::nullopt;
    // A leading plus is allowed by the rule but not by from_chars.
    std::size_t first = start;
    if (text[first] == '+')
        ++first;
    float value = 0;
    const auto [stop, error] = std::from_chars(text.data() + first, text.data() + end, value);
    // The whole run has to be one number: 1.5.2 stops after 1.5 and is refused, and 1e99 is out of
    // a float's range.
    if (error != std::errc() || stop != text.data() + end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void HostInputClient::OnHostCursorFrame(engine::ByteView packet)
{
    const std::optional<PacketFrame> frame = PacketFrame::Read(packet);
    if (!frame)
        return;
    const std::string_view text = engine::AsText(frame->Payload);
    const std::optional<float> x = TryParseField(text, "\"x\"");
    const std::optional<float> y = TryParseField(text, "\"y\"");
    // Half a position is no position: the previous one and its time stay as they were.
    if (!x || !y)
        return;
    DebugInjectHostCursor(*x, *y);
}

void HostInputClient::DebugInjectHostCursor(float u, float v)
{
    _hostCursorUV = {std::clamp(u, 0.0F, 1.0F), std::clamp(v, 0.0F, 1.0F)};
    // The first position is shown at once, so the cursor does not start from a place the host
    // never gave. Later ones leave the shown position alone here.
    if (!_hasHostCursor)
        _shownCursorUV = _hostCursorUV;
    _hasHostCursor = true;
    _lastHostCursorAt = engine::Time::Unscaled();
}

std::string HostInputClient::DebugStateLine() const
{
    const bool fresh = _hasHostCursor && engine::Time::Unscaled() - _lastHostCursorAt < HostCursorStaleSeconds;
    const QuamelChannel* channel = Channel.Get();
    return fmt::format("armed={} hasHostCursor={} hostCursorFresh={} ", engine::TrueFalse(_armed),
                       engine::TrueFalse(_hasHostCursor), engine::TrueFalse(fresh))
           + fmt::format("hostCursorUV=({:.3f},{:.3f}) shownUV=({:.3f},{:.3f}) ", _hostCursorUV.x, _hostCursorUV.y,
                         _shownCursorUV.x, _shownCursorUV.y)
           + fmt::format("moveSends={} channelOpen={} isLocalHost={}", _moveSendCount,
                         engine::TrueFalse(channel && channel->IsOpen()), engine::TrueFalse(IsLocalUserHost()));
}

} // namespace quamel
