#pragma once

#include "Core/Bytes.h"

#include <string_view>

namespace testing_support {

/// A binary glTF file of the given JSON and binary chunk, each padded to 4 bytes as the format asks (the JSON with
/// spaces, the binary with zeros); an empty binary chunk is left out. For fixtures that must be malformed on purpose,
/// build the bytes by hand instead.
engine::Bytes MakeGlb(std::string_view json, engine::ByteView bin = {});

} // namespace testing_support
