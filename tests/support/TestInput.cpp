#include "support/TestInput.h"

#include <stdexcept>

namespace corva::test {

std::vector<std::uint8_t> StreamBytes(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t state = 1;
    for (auto& b : bytes) {
        state = state * 134775813U + 1U;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::uint8_t> InputFromId(const std::string& id)
{
    if (id.rfind("text:", 0) == 0) {
        return {id.begin() + 5, id.end()};
    }
    if (id == "million-a") {
        return std::vector<std::uint8_t>(1000000, 'a');
    }
    if (id.rfind("S:", 0) == 0) {
        return StreamBytes(std::stoul(id.substr(2)));
    }
    throw std::invalid_argument("unknown input id: " + id);
}

} // namespace corva::test
