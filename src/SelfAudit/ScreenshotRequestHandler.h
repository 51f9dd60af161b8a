#pragma once

#include "Scene/Component.h"
#include "SelfAudit/ScreenCapture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quamel {

/// Captures the main camera on request: a tool outside the application, or the debug channel's `screenshot`,
/// writes the wanted file name into "screenshot_request.txt" in the instance directory, and the handler writes
/// that PNG beside it. A name can never lead out of the instance directory.
class ScreenshotRequestHandler : public engine::Component {
public:
    float PollSeconds = 0.5F;
    int Width = 1280;
    int Height = 720;
    static constexpr const char* DefaultRequestFileName = "screenshot_request.txt";
    std::string RequestFileName = DefaultRequestFileName;

    /// The file name that a request line asks for: its last path component, with ".png" added unless it ends so.
    /// A blank line gives "ondemand-" + UTC "yyyyMMdd-HHmmss" + ".png".
    static std::string PngNameFor(const std::string& requestLine);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    engine::Task<> Poll();
    void Serve();
    void DeleteRequest();

    std::filesystem::path _requestPath;
    std::unique_ptr<ScreenCapture> _capture;
};

} // namespace quamel
