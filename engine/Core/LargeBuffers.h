#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/// Buffers of many megabytes, such as decoded pictures, that are written once soon after they are made. Their
/// memory is asked for in large pages where the system offers them: a fresh buffer costs the system one fault a page
/// when it is first written, and with small pages that is most of what filling a 16 MB picture costs.

/// Asks for large pages for the part of [data, data + size) that whole large pages cover. Pages already written keep
/// what they are; nothing is promised.
void PreferLargePages(void* data, std::size_t size);

/// Has the system back [data, data + size) with memory now, without writing it, so that whoever fills it later takes
/// no faults. Safe while another thread writes the same range; nothing is promised.
void Prefault(void* data, std::size_t size);

/// `size` zero bytes in large pages where possible.
std::vector<std::uint8_t> LargeByteVector(std::size_t size);

/// `size` bytes, unset, in large pages where possible, for a buffer that is written in full before it is read.
std::unique_ptr<std::uint8_t[]> LargeScratch(std::size_t size);

} // namespace engine
