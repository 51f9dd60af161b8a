#pragma once

#include "Render/Image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace engine {

class Workers;

/// The quick road for the pictures that models carry most, 8-bit RGB and RGBA without interlacing or a
/// transparent colour: the whole stream inflated at once and the rows unfiltered straight into a texture's
/// bottom-up order. None for any other picture, and for one whose data is not what its header promises, so that
/// the general decoder takes it, with its own error where there is one. The size is checked before anything is
/// inflated; chunk checksums are not read, since a damaged picture decodes to damaged pixels, never past its buffer.
/// Idle threads of `helpers`, where given, make a large picture's buffers ready while it inflates; `progress`, where
/// given, shows the rows as they are undone.
std::optional<ImagePixels> DecodePlainPng(std::span<const std::uint8_t> bytes, Workers* helpers = nullptr,
                                          DecodeProgress* progress = nullptr);

} // namespace engine
