// CRC-32C, Castagnoli's polynomial 0x1EDC6F41 (iSCSI, SCTP, ext4, Btrfs).
#pragma once

#include "CodePaths.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace corva::hash {

void CRC32CInit(std::uint32_t& crc);
void CRC32CUpdate(std::uint32_t& crc, const std::uint8_t* data, std::size_t length);
// The 32-bit value, most significant byte first.
void CRC32CFinal(std::uint32_t crc, std::uint8_t digest[4]);

// The bulk step of one path, on the bare register (without the initial and
// final inversion), so any path can continue where another one stopped.
using TCRC32CUpdate = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// "portable".
std::span<const TCodePath<TCRC32CUpdate>> CRC32CPaths();
const TCodePath<TCRC32CUpdate>& ActiveCRC32CPath();

// Slicing-by-16 tables.
std::uint32_t CRC32CUpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

} // namespace corva::hash
