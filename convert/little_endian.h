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

constexpr std::uint16_t GetLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

constexpr std::uint32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return GetLe16(bytes, offset) | static_cast<std::uint32_t>(GetLe16(bytes, offset + 2)) << 16;
}

}  // namespace tovarel
