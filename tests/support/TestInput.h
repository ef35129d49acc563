// Inputs named as in the reference vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corva::test {

// The first n bytes of the stream that starts from state 1 and steps
// state = state * 134775813 + 1, taking the top byte.
std::vector<std::uint8_t> StreamBytes(std::size_t n);

// "text:...", "million-a" or "S:n"; the length column checks the result.
std::vector<std::uint8_t> InputFromId(const std::string& id);

} // namespace corva::test
