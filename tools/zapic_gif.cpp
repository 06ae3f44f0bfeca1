// zapic-gif: inspect, decode, export, convert and optimise GIF files with Zapic's own codec.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zapic_gif_commands.h"
#include "tools/zapic_gif_convert.h"

namespace zapic::tool {

int Usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "zapic-gif: %s\n", problem.c_str());
    std::fputs("usage: zapic-gif info FILE [--warnings]\n"
               "       zapic-gif decode FILE [--repeat N]\n"
               "       zapic-gif frames FILE OUTDIR [--format bmp|pam] [--coalesce]\n",
               stderr);
    std::fputs(ConvertSynopsis, stderr);
    std::fputs("\n"
               "  info    show the logical screen, the version, every frame, the loop count and\n"
               "          the comments; --warnings also lists what the reader could live with\n"
               "  decode  load the file (decoding every frame) N times, 1 by default\n"
               "  frames  write every frame of any picture the viewer opens as it stands, at the\n"
               "          frame's own size with transparency as alpha, as OUTDIR/frame-000.bmp\n"
               "          (32-bit) or .pam (netpbm RGB_ALPHA); --coalesce plays a GIF once without\n"
               "          delays and writes the whole logical screen after each frame\n",
               stderr);
    std::fputs(ConvertDescription, stderr);
    return ExitUsage;
}

} // namespace zapic::tool

int main(int argc, char** argv) {
    using namespace zapic::tool;
    if (argc < 2) return Usage("");
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return InfoCommand(args);
    if (command == "decode") return DecodeCommand(args);
    if (command == "frames") return FramesCommand(args);
    if (command == "convert") return ConvertCommand(args);
    if (command == "optimize") return OptimizeCommand(args);
    if (command == "--help" || command == "-h" || command == "help") {
        Usage("");
        return ExitOk;
    }
    return Usage("unknown command '" + command + "'");
}
