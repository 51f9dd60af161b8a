#pragma once

#include "Render/Image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace engine {

/// The quick road for the pictures that models carry most, 8-bit RGB and RGBA without interlacing or a
/// transparent colour: the whole stream inflated at once and the rows unfiltered straight into a texture's
/// bottom-up order. None for any other picture, and for one whose data is not what its header promises, so that
/// the general decoder takes it, with its own error where there is one. The size is checked before anything is
/// inflated; chunk checksums are not read, since a damaged picture decodes to damaged pixels, never past its buffer.
std::optional<ImagePixels> DecodePlainPng(std::span<const std::uint8_t> bytes);

} // namespace engine
