// zapic-gif: inspect, decode, export, convert and optimise GIF files with Zapic's own codec.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zapic_gif_commands.h"
#include "tools/zapic_gif_convert.h"

#ifndef ZAPIC_GIF_VERSION
// Fallback printed by --version when the build does not define ZAPIC_GIF_VERSION.
#define ZAPIC_GIF_VERSION "unknown"
#endif

namespace zapic::tool {

namespace {

// One command of the tool: its name as typed, the usage lines and help text it adds to the usage
// output, and the function that receives every argument after the name.
struct TCommand {
    const char* Name;
    const char* Synopsis;
    const char* Description;
    int (*Run)(const std::vector<std::string>&);
};

// The order here is the order of the usage lines and descriptions; convert and optimize take their
// texts from zapic_gif_convert.cpp.
const TCommand Commands[] = {
    {"info", "zapic-gif info FILE [--warnings]\n",
     "  info      show the logical screen, the version, every frame, the loop count and\n"
     "            the comments; --warnings also lists what the reader could live with\n",
     InfoCommand},
    {"decode", "zapic-gif decode FILE [--repeat N]\n",
     "  decode    load the file (decoding every frame) N times, 1 by default\n", DecodeCommand},
    {"frames", "zapic-gif frames FILE OUTDIR [--format bmp|pam] [--coalesce]\n",
     "  frames    write every frame of any picture the viewer opens as it stands, at the\n"
     "            frame's own size with transparency as alpha, as OUTDIR/frame-000.bmp\n"
     "            (32-bit) or .pam (netpbm RGB_ALPHA); --coalesce plays a GIF once without\n"
     "            delays and writes the whole logical screen after each frame\n",
     FramesCommand},
    {"convert", ConvertSynopsis, ConvertDescription, ConvertCommand},
    {"optimize", OptimizeSynopsis, OptimizeDescription, OptimizeCommand},
};

// Exact, case-sensitive match on the name; an unknown command gives nullptr, which callers turn
// into a usage error.
const TCommand* Find(const std::string& name) {
    for (const TCommand& c : Commands)
        if (name == c.Name) return &c;
    return nullptr;
}

void PrintUsage(std::FILE* out) {
    std::fputs("usage: ", out);
    bool first = true;
    for (const TCommand& c : Commands) {
        // Seven spaces, the width of "usage: ", so every later synopsis lines up under the first.
        if (!first) std::fputs("       ", out);
        std::fputs(c.Synopsis, out);
        first = false;
    }
    std::fputs("       zapic-gif COMMAND --help | zapic-gif --help | zapic-gif --version\n\n", out);
    for (const TCommand& c : Commands) std::fputs(c.Description, out);
}

void PrintCommandUsage(const TCommand& c, std::FILE* out) {
    std::fprintf(out, "usage: %s\n%s", c.Synopsis, c.Description);
}

// A help flag anywhere among the arguments wins, so "info FILE --help" prints help instead of
// reading FILE.
bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

} // namespace

int Usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "zapic-gif: %s\n", problem.c_str());
    PrintUsage(stderr);
    return ExitUsage;
}

} // namespace zapic::tool

int main(int argc, char** argv) {
    using namespace zapic::tool;
    if (argc < 2) return Usage("");
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    // "help COMMAND" prints that command's usage on standard output; an unknown command gets the
    // usage error on standard error and exit 2.
    if (command == "--help" || command == "-h" || command == "help") {
        if (!args.empty()) {
            const TCommand* c = Find(args[0]);
            if (!c) return Usage("unknown command '" + args[0] + "'");
            PrintCommandUsage(*c, stdout);
            return ExitOk;
        }
        PrintUsage(stdout);
        return ExitOk;
    }
    if (command == "--version") {
        std::printf("zapic-gif %s\n", ZAPIC_GIF_VERSION);
        return ExitOk;
    }
    const TCommand* c = Find(command);
    if (!c) return Usage("unknown command '" + command + "'");
    // Checked before Run, so help is printed even when the other arguments would be rejected.
    if (AsksForHelp(args)) {
        PrintCommandUsage(*c, stdout);
        return ExitOk;
    }
    return c->Run(args);
}
