#pragma once
// zapic-gif convert and optimize.
#include <string>
#include <vector>

namespace zapic::tool {

int ConvertCommand(const std::vector<std::string>& args);
int OptimizeCommand(const std::vector<std::string>& args);
// The usage lines of the two commands, for the tool's usage text.
extern const char* const ConvertUsage;

} // namespace zapic::tool
