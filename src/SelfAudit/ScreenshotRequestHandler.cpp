#include "SelfAudit/ScreenshotRequestHandler.h"

#include "Core/Files.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Render/Image.h"
#include "SelfAudit/InstancePaths.h"
#include "SelfAudit/UtcStamp.h"

#include <algorithm>

namespace quamel {

namespace {
constexpr float ShortestPoll = 0.1F;
constexpr const char* Tag = "[ScreenshotRequestHandler] ";
} // namespace

std::string ScreenshotRequestHandler::PngNameFor(const std::string& requestLine)
{
    const std::string line = engine::Trim(requestLine);
    if (line.empty())
        return "ondemand-" + UtcStamp::CompactDateTime(UtcStamp::Now()) + ".png";
    // Only the file name counts, so a request can never write outside the instance directory.
    std::string name = line.substr(line.find_last_of("/\\") == std::string::npos ? 0 : line.find_last_of("/\\") + 1);
    if (name.empty() || name == "." || name == "..")
        return "ondemand-" + UtcStamp::CompactDateTime(UtcStamp::Now()) + ".png";
    if (!engine::EndsWith(engine::ToLowerAscii(name), ".png"))
        name += ".png";
    return name;
}

void ScreenshotRequestHandler::OnCreated()
{
    _requestPath = InstancePaths::File(RequestFileName);
}

void ScreenshotRequestHandler::OnEnabled()
{
    StartRoutine(Poll());
}

void ScreenshotRequestHandler::OnDisabled()
{
    StopRoutines();
}

engine::Task<> ScreenshotRequestHandler::Poll()
{
    co_await engine::Wait::NextFrame();
    for (;;) {
        co_await engine::Wait::Seconds(std::max(PollSeconds, ShortestPoll));
        std::error_code missing;
        if ((!_capture || !_capture->Busy()) && std::filesystem::exists(_requestPath, missing))
            Serve();
    }
}

void ScreenshotRequestHandler::DeleteRequest()
{
    std::error_code error;
    if (std::filesystem::exists(_requestPath, error) && !std::filesystem::remove(_requestPath, error) && error)
        engine::Log::Warning("{}delete request: {}", Tag, error.message());
}

void ScreenshotRequestHandler::Serve()
{
    const auto text = engine::Files::ReadText(_requestPath);
    if (!text) {
        engine::Log::Warning("{}read request: cannot read {}", Tag, _requestPath.string());
        DeleteRequest();
        return;
    }
    const std::string name = PngNameFor(text->substr(0, text->find_first_of("\r\n")));

    if (!_capture)
        _capture = std::make_unique<ScreenCapture>("ScreenshotRequestHandler", Width, Height);
    engine::Camera* camera = _capture->FindCamera();
    if (!camera) {
        engine::Log::Warning("{}no main camera; dropping the request for {}", Tag, name);
        DeleteRequest();
        return;
    }
    try {
        _capture->Start(*camera, [name](const engine::ReadbackResult& pixels) {
            if (!pixels.Ok) {
                engine::Log::Warning("{}readback error for {}", Tag, name);
                return;
            }
            try {
                const auto png = engine::Image::EncodePng(pixels.Width, pixels.Height, pixels.Rgba);
                const std::string path = InstancePaths::File(name);
                engine::Image::WriteFile(path, png);
                engine::Log::Info("{}wrote {} ({} bytes)", Tag, path, png.size());
            } catch (const std::exception& error) {
                engine::Log::Warning("{}write: {}", Tag, error.what());
            }
        });
        DeleteRequest();
    } catch (const std::exception& error) {
        engine::Log::Warning("{}capture: {}", Tag, error.what());
        DeleteRequest();
    }
}

} // namespace quamel
