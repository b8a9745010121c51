// Name-based UUIDs (version 5, SHA-1): the same name in the same namespace
// gives the same UUID on every run and every machine, so a contact exported
// again is known as the one a contacts app already has.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

using Uuid = std::array<std::uint8_t, 16>;

// The 20 bytes of the SHA-1 digest of `bytes`.
std::array<std::uint8_t, 20> Sha1(std::string_view bytes);

// The version 5 UUID of `name` in `space`.
Uuid NameBasedUuid(const Uuid& space, std::string_view name);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in small letters.
std::string UuidText(const Uuid& uuid);

}  // namespace quillet
