// A file of reference vectors in tests/data: a header, then rows of input id,
// length, method, digest and, in the newer files, the implementations that
// agreed on it.
#pragma once

#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace corva::test {

struct TVector {
    std::string InputId;
    std::size_t Length;
    std::string Digest;
};

// The file's vectors by method name, in file order. An unreadable file gives
// none, which the tests' minimum count then reports.
inline std::map<std::string, std::vector<TVector>> ReadVectorFile(const std::string& file)
{
    std::map<std::string, std::vector<TVector>> byMethod;
    std::ifstream in(std::string(CORVA_TEST_DATA_DIR "/") + file);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, length, method, digest;
        std::getline(fields, id, '\t');
        std::getline(fields, length, '\t');
        std::getline(fields, method, '\t');
        std::getline(fields, digest, '\t');
        byMethod[method].push_back({id, std::stoul(length), digest});
    }
    return byMethod;
}

} // namespace corva::test
