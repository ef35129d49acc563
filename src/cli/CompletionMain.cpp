// Writes cvn's bash completion from its template (data/cvn.bash-completion.in),
// with the lists the program itself takes: the method names for -m and -t,
// and the other -t choices. Run by the build.
//
//   cvn_completion TEMPLATE OUTPUT
#include "cli/CliMain.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Words(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// False when the template lacks the placeholder.
bool Fill(std::string& text, const std::string& placeholder, const std::string& value)
{
    const std::size_t at = text.find(placeholder);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, placeholder.size(), value);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: cvn_completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    std::string script = read.str();
    if (!in || !Fill(script, "@METHODS@", Words(corva::cli::MethodArgumentNames()))
        || !Fill(script, "@CREATE_TYPES@", Words(corva::cli::CreateTypeNames()))) {
        std::cerr << "cvn_completion: " << argv[1] << " is no completion template\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << script;
    out.close();
    if (!out) {
        std::cerr << "cvn_completion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
