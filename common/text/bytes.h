// Little-endian integers at fixed offsets of a record buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillet {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using MutableByteView = std::span<std::uint8_t>;

// Pre: b holds at + 2 bytes. The bytes FF FF join to 65535, which the signed cast turns into -1.
inline std::int16_t ReadI16LE(ByteView b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

inline std::int32_t ReadI32LE(ByteView b, std::size_t at) {
  // Each byte is widened to unsigned before its shift; as an int, a top byte of 128 or more would
  // be shifted into the sign bit.
  std::uint32_t v =
      static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
      (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
  return static_cast<std::int32_t>(v);
}

inline void WriteI16LE(MutableByteView b, std::size_t at, std::int16_t value) {
  // Unsigned first, so the shift brings in zeros: -2 becomes 0xFFFE, stored as FE FF.
  auto v = static_cast<std::uint16_t>(value);
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void WriteI32LE(MutableByteView b, std::size_t at, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

}  // namespace quillet
