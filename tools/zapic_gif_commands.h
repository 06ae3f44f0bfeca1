#pragma once
// The commands of zapic-gif. Each takes its own arguments (after the command name) and returns
// the process exit code: 0 done, 1 the file could not be handled, 2 a bad command line.
#include <string>
#include <vector>

namespace zapic::tool {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

int InfoCommand(const std::vector<std::string>& args);
int DecodeCommand(const std::vector<std::string>& args);
int FramesCommand(const std::vector<std::string>& args);

// Prints the usage text on standard error and returns ExitUsage.
int Usage(const std::string& problem);

} // namespace zapic::tool
