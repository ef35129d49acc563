// Adler-32 of RFC 1950.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corva::hash {

void Adler32Init(std::uint32_t& adler);
void Adler32Update(std::uint32_t& adler, const std::uint8_t* data, std::size_t length);
std::string Adler32Final(std::uint32_t adler);

} // namespace corva::hash
