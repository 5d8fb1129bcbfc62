// Runs our Punycode over lines from standard input, for compare_with_python.py:
//   "E 62 FC 63" (code points in hexadecimal) prints the encoding;
//   "D bcher-kva" prints the decoded code points in hexadecimal.
// A refusal prints "!".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "unicode/punycode.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.size() < 2) return 2;
        const std::string argument = line.substr(2);
        if (line[0] == 'E') {
            std::u32string text;
            std::istringstream in(argument);
            unsigned long code_point = 0;
            while (in >> std::hex >> code_point) text.push_back(static_cast<char32_t>(code_point));
            std::string encoded;
            std::cout << (quillet::unicode::punycode_encode(text, encoded) ? encoded : "!") << '\n';
        } else {
            std::u32string decoded;
            if (!quillet::unicode::punycode_decode(argument, decoded)) {
                std::cout << "!\n";
                continue;
            }
            for (const char32_t c : decoded)
                std::cout << std::hex << std::uppercase << static_cast<unsigned long>(c) << ' ';
            std::cout << '\n';
        }
    }
    return 0;
}
