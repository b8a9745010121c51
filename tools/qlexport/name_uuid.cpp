/*
 * Derives a UUID from a name by hashing and turns it into text. NameBasedUuid joins the namespace
 * bytes and the name and hands them to Sha1, which pads a copy and works it block by block into
 * five 32-bit words. UuidText formats the 16 bytes kept. No state outlives a call, so equal inputs
 * give equal results.
 */
#include "tools/qlexport/name_uuid.h"

#include <cstddef>
#include <vector>

namespace quillet {
namespace {

// `bits` must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
constexpr std::uint32_t RotateLeft(std::uint32_t v, int bits) {
  return (v << bits) | (v >> (32 - bits));
}

}  // namespace

std::array<std::uint8_t, 20> Sha1(std::string_view bytes) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  // The message, a 1 bit, zeros up to 56 bytes of the last block, and the
  // length in bits as a big-endian 64-bit number (FIPS 180-4, 5.1.1).
  std::vector<std::uint8_t> m(bytes.begin(), bytes.end());
  // Taken before the padding, which makes `m` longer.
  const std::uint64_t bits = static_cast<std::uint64_t>(m.size()) * 8;
  // 3 bytes pad to one 64-byte block; 56 bytes become 57 here, so the zeros run to 120 and a
  // second block is needed.
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int shift = 56; shift >= 0; shift -= 8)
    m.push_back(static_cast<std::uint8_t>(bits >> shift));
  for (std::size_t block = 0; block < m.size(); block += 64) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t)
      w[t] = static_cast<std::uint32_t>(m[block + 4 * t]) << 24 |
             static_cast<std::uint32_t>(m[block + 4 * t + 1]) << 16 |
             static_cast<std::uint32_t>(m[block + 4 * t + 2]) << 8 | m[block + 4 * t + 3];
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f, k;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = RotateLeft(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = RotateLeft(b, 30);
      b = a;
      a = next;
    }
    // Carries this block's result into the next; the sums wrap modulo 2^32.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<std::uint8_t, 20> digest{};
  // High byte first: byte 5 is h[1] >> 16.
  for (int i = 0; i < 20; ++i)
    digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

// RFC 9562, 5.5: the digest of the namespace's bytes and the name, cut to 16
// bytes, with the version (5) and the variant (10) set.
Uuid NameBasedUuid(const Uuid& space, std::string_view name) {
  std::string input(space.begin(), space.end());
  input.append(name);
  const auto digest = Sha1(input);
  Uuid uuid{};
  for (std::size_t i = 0; i < uuid.size(); ++i) uuid[i] = digest[i];
  // Only the high four bits change: 0xAB becomes 0x5B.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

std::string UuidText(const Uuid& uuid) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // Dashes before these bytes group the digits 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[uuid[i] >> 4];
    text += kDigits[uuid[i] & 0x0F];
  }
  return text;
}

}  // namespace quillet
