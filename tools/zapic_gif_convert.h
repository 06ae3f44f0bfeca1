#pragma once
// zapic-gif convert and optimize.
#include <string>
#include <vector>

namespace zapic::tool {

int ConvertCommand(const std::vector<std::string>& args);
int OptimizeCommand(const std::vector<std::string>& args);
// The usage lines and the descriptions of the two commands, for the tool's usage text.
extern const char* const ConvertSynopsis;
extern const char* const ConvertDescription;

} // namespace zapic::tool
