#pragma once
// zapic-gif convert and optimize.
#include <string>
#include <vector>

namespace zapic::tool {

int ConvertCommand(const std::vector<std::string>& args);
int OptimizeCommand(const std::vector<std::string>& args);
// The usage line and the description of each command, for the tool's usage text.
extern const char* const ConvertSynopsis;
extern const char* const ConvertDescription;
extern const char* const OptimizeSynopsis;
extern const char* const OptimizeDescription;

} // namespace zapic::tool
