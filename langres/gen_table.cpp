// Turns a text table (lines "N<TAB>text", '#' comments, blank lines ignored; "\n" and "\\" in
// a text stand for a line break and a backslash) into a C++ source for lang_table.h.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

namespace {
std::string cEscape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else if (c >= 0x80) {
            // Octal, so that a UTF-8 byte never merges with the characters after it.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n') { out += '\n'; ++i; continue; }
            if (next == '\\') { out += '\\'; ++i; continue; }
        }
        out += text[i];
    }
    return out;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: langres_gen TABLE.txt OUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string body;
    std::set<unsigned long> seen;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) {
            std::cerr << argv[1] << ":" << lineNo << ": expected NUMBER<TAB>TEXT\n";
            return 1;
        }
        std::string number = line.substr(0, tab);
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 6) {
            std::cerr << argv[1] << ":" << lineNo << ": bad number '" << number << "'\n";
            return 1;
        }
        unsigned long n = std::stoul(number);
        if (!seen.insert(n).second) {
            std::cerr << argv[1] << ":" << lineNo << ": text " << n << " given twice\n";
            return 1;
        }
        body += "    {" + std::to_string(n) + "u, \"" + cEscape(unescape(line.substr(tab + 1))) + "\"},\n";
    }
    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Generated from " << argv[1] << "; do not edit.\n"
        << "#include \"langres/lang_table.h\"\n"
        << "namespace zapic {\n"
        << "const TLangEntry kLangTable[] = {\n"
        << body << "    {0xFFFFFFFFu, \"\"},\n};\n"
        << "const size_t kLangTableSize = sizeof(kLangTable) / sizeof(kLangTable[0]) - 1;\n"
        << "} // namespace zapic\n";
    return out ? 0 : 1;
}
