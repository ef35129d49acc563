// CRC-32 of ISO 3309 / ITU-T V.42 (zip, PNG, SFV).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corva::hash {

void CRC32Init(std::uint32_t& crc);
void CRC32Update(std::uint32_t& crc, const std::uint8_t* data, std::size_t length);
std::string CRC32Final(std::uint32_t crc);

} // namespace corva::hash
