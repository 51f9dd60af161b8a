#pragma once

#include "Render/Graphics.h"

#include <functional>

namespace engine::gl {

/// Reads a render texture's pixels now (the GPU finishes first).
ReadbackResult ReadNow(RenderTexture& source);
/// Copies the pixels into a pixel buffer on the GPU and fences it; `PollReadbacks` hands them over on a later
/// frame, once the fence has passed.
void StartReadback(RenderTexture& source, std::uint64_t frame, std::function<void(ReadbackResult)> done);
void PollReadbacks(std::uint64_t frame);
int PendingReadbacks();

} // namespace engine::gl
