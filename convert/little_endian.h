// SPDX-License-Identifier: MIT
// Multi-byte fields of the output files: unsigned, little-endian, written byte by byte so that
// the layout never depends on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovarel {

constexpr void PutLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void PutLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  PutLe16(bytes, offset, static_cast<std::uint16_t>(value));
  PutLe16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace tovarel
