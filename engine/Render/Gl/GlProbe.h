#pragma once

#include "Render/ReflectionProbe.h"

#include <memory>

namespace engine::gl {

/// Renders the six faces of a probe into its cubemap (made on the first render) and filters its mipmaps.
void RenderProbe(ReflectionProbe& probe, std::shared_ptr<TextureBase>& cubemap);

} // namespace engine::gl
