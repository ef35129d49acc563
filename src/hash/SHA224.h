// SHA-224: SHA-256 from other initial values, cut to seven words.
#pragma once

#include "SHA.h"

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// The context, update and block paths are SHA-256's.
void SHA224Init(TSHA256Context& context);
void SHA224Update(TSHA256Context& context, const std::uint8_t* data, std::size_t length);
// The first seven state words, each most significant byte first.
void SHA224Final(TSHA256Context& context, std::uint8_t digest[28]);

} // namespace corva::hash
