// zapic-gif convert: any picture the viewer opens, written as a GIF with the chosen colour
// reduction and pixel coding. zapic-gif optimize: a GIF slimmed and written again.
#include "tools/zapic_gif_convert.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "formats/gif_animation.h"
#include "formats/open_picture.h"
#include "formats/register_picture_formats.h"
#include "gif/animation_gif.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/optimize.h"
#include "gif/slim.h"
#include "platform/deferred_decode.h"
#include "platform/stream.h"
#include "tools/zapic_gif_commands.h"

namespace zapic::tool {

const char* const ConvertSynopsis =
    "zapic-gif convert IN OUT.gif [--reduction NAME] [--dither NAME] [--depth N]\n"
    "                 [--coding lzw|rle] [--optimize] [--lossy[=N]]\n";

// The reduction and dither names listed here must match kReductions and kDithers, which are the
// names the parser accepts.
const char* const ConvertDescription =
    "  convert   write any picture the viewer opens as a GIF; reductions: none, system20,\n"
    "            halftone, gray4, mono, gray256, cube216 (default), octree, octree-system,\n"
    "            imagequant (libimagequant's palette); dithers: nearest (default),\n"
    "            floyd-steinberg, stucki, sierra, jjn, stevenson-arce, burkes; depth 1-8\n"
    "            for octree and imagequant (8 by default); an animated WebP or PNG\n"
    "            becomes an animated GIF with its delays and loop count; --optimize\n"
    "            makes the result smaller as optimize does, --lossy (with --optimize)\n"
    "            as optimize --lossy does\n";

const char* const OptimizeSynopsis =
    "zapic-gif optimize IN.gif OUT.gif [--lossy[=N]]\n"
    "                  [--trim] [--merge] [--cleanup] [--compact]\n";

const char* const OptimizeDescription =
    "  optimize  write a GIF again as small as it goes with every moment looking the same:\n"
    "            each frame only where it changes, with the best disposal, transparency\n"
    "            and colour tables; never larger than IN.gif; --lossy=N (1-200, 80 when\n"
    "            N is left out) lets pixels take a nearby colour of the table where that\n"
    "            saves bytes (at 30 up to 19 away in red, green and blue together, at 80\n"
    "            up to 33); --trim, --merge, --cleanup and --compact run only those\n"
    "            steps of the simple slimming\n";

namespace {

// By their values; "given" (a palette passed in) has no name, a command line has none to give.
const char* const kReductions[] = {"none",    "system20", "halftone", "gray4",         "mono",      "gray256",
                                   "cube216", "octree",   "octree-system", "", "imagequant"};
// A name's position is converted straight to TDitherMode, and a reduction's to TColorReduction, so
// reordering these lists changes which mode a name selects.
const char* const kDithers[] = {"nearest", "floyd-steinberg", "stucki", "sierra", "jjn", "stevenson-arce", "burkes"};

// Returns the position of name, which callers use as the enum value, or -1; empty entries are
// skipped, so an empty argument never selects the unnamed slot.
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (*names[i] && name == names[i]) return int(i);
    return -1;
}

// A percentage on standard error, only for a terminal and only once the work has taken a while.
class TProgressBar {
public:
    // Whether standard error is a terminal is checked once, and the clock starts when the bar is
    // made, before any loading.
    TProgressBar() : tty_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
    ~TProgressBar() {
        // A carriage return followed by erase-to-end-of-line clears the percentage, so later
        // output starts on a clean line; nothing is erased if nothing was drawn.
        if (shown_) std::fputs("\r\033[K", stderr);
    }
    // Replaces the graphic's progress handler with one that captures this bar, so the bar must
    // outlive every call the graphic makes to it; both commands declare the bar before the image.
    void Attach(TGraphic& graphic) {
        graphic.OnProgress = [this](void*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                                    const std::string& message) { Show(stage, percent, message); };
    }

private:
    void Show(TProgressStage stage, uint8_t percent, const std::string& message) {
        if (!tty_ || stage == TProgressStage::psEnding) return;
        // Work that finishes within half a second draws nothing; once the first line is drawn,
        // every later report redraws it without waiting.
        if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) return;
        shown_ = true;
        // The carriage return brings the cursor back to the start of the same line, so each report
        // overwrites the last one; %3u keeps the percentage three characters wide.
        std::fprintf(stderr, "\r%s %3u%%", message.c_str(), unsigned(percent));
        std::fflush(stderr);
    }
    bool tty_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
};

void ReportSizes(const std::string& in, const std::string& out) {
    std::error_code e1, e2;
    const auto before = std::filesystem::file_size(in, e1);
    const auto after = std::filesystem::file_size(out, e2);
    // If either size cannot be read, nothing is reported, and the command's exit code is
    // unaffected.
    if (e1 || e2) return;
    std::printf("%s: %ju bytes\n%s: %ju bytes", in.c_str(), uintmax_t(before), out.c_str(), uintmax_t(after));
    // The guard stops an empty input from dividing by zero; 2000 bytes in and 1500 out prints
    // (75.0%).
    if (before > 0) std::printf(" (%.1f%%)", 100.0 * double(after) / double(before));
    std::printf("\n");
}

// "--lossy" alone is level 80, as in other tools; "--lossy=N" takes N from 1 to 200.
bool ParseLossy(const std::string& arg, int& lossy) {
    if (arg == "--lossy") {
        lossy = 80;
        return true;
    }
    // A prefix test: "--lossy" followed by anything other than "=" fails here, and the caller
    // reports it as a bad level.
    if (arg.rfind("--lossy=", 0) != 0) return false;
    const std::string v = arg.substr(8);
    // At most three digits, so stoi cannot overflow; "--lossy=" and signs are refused, while
    // "--lossy=0" and "--lossy=250" parse but fail the range check below.
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    lossy = std::stoi(v);
    return lossy >= 1 && lossy <= 200;
}

// The optimised image, or the input file's own bytes when the image written would not be
// smaller: optimising never makes a file grow.
void WriteSmallerOf(const std::string& input, const TGIFImage& image, const std::string& output) {
    TMemoryStream written;
    image.SaveToStream(written);
    TMemoryStream original;
    original.LoadFromFile(input);
    // The comparison is strict: when the two sizes are equal, the input's own bytes are written.
    TMemoryStream& smaller = written.Size() < original.Size() ? written : original;
    // Rewound so the copy starts at the first byte, wherever saving or loading left the position.
    smaller.SetPosition(0);
    TFileStream out(output, fmCreate);
    out.CopyFrom(smaller, smaller.Size());
    out.Commit();
}

int Fail(const std::exception& e) {
    std::fprintf(stderr, "zapic-gif: %s\n", e.what());
    return ExitFailed;
}

} // namespace

int ConvertCommand(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    // 6 is the position of "cube216" in kReductions and 0 the position of "nearest" in kDithers,
    // the defaults named in the usage text.
    int reduction = 6, dither = 0, depth = 8;
    TGIFPixelCoding coding = TGIFPixelCoding::pcLZW;
    bool optimize = false;
    int lossy = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--reduction") {
            // args[++i] consumes the value; when no value follows, the short-circuit leaves
            // reduction untouched and the usage error is returned.
            if (!hasValue || (reduction = IndexOf(kReductions, args[++i])) < 0)
                return Usage("--reduction needs one of the reduction names");
        } else if (a == "--dither") {
            if (!hasValue || (dither = IndexOf(kDithers, args[++i])) < 0)
                return Usage("--dither needs one of the dither names");
        } else if (a == "--depth") {
            const std::string v = hasValue ? args[++i] : "";
            // Only a single digit from 1 to 8 passes, so "08" and "10" are refused; a missing
            // value becomes an empty string and fails the same test.
            if (v.size() != 1 || v[0] < '1' || v[0] > '8') return Usage("--depth needs a number from 1 to 8");
            depth = v[0] - '0';
        } else if (a == "--coding") {
            const std::string v = hasValue ? args[++i] : "";
            if (v == "lzw")
                coding = TGIFPixelCoding::pcLZW;
            else if (v == "rle")
                coding = TGIFPixelCoding::pcRLE;
            else
                return Usage("--coding needs lzw or rle");
        } else if (a == "--optimize") {
            optimize = true;
        } else if (a.rfind("--lossy", 0) == 0) {
            if (!ParseLossy(a, lossy)) return Usage("--lossy takes a level from 1 to 200, as --lossy=N");
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return Usage("convert needs an input picture and an output file");
    // The lossy level is read only by OptimizeGIF or through the writer's Optimize option, so
    // without --optimize it would have no effect.
    if (lossy != 0 && !optimize) return Usage("--lossy goes with --optimize");

    RegisterPictureFormats();
    TProgressBar bar;
    try {
        TOpenedPicture opened = OpenPicture(positional[0]);
        // An animated GIF is copied with its own colours and blocks; another format's animation
        // is reduced frame by frame.
        const TGIFImage* gif = opened.Animation ? GIFOfAnimation(*opened.Animation) : nullptr;
        // An animation that is not a GIF goes through AnimationToGIF with every option; the
        // progress bar is not attached on this path.
        if (opened.Animation && !gif) {
            TGIFWriteOptions options;
            options.Reduction = TColorReduction(reduction);
            options.Dither = TDitherMode(dither);
            options.Depth = depth;
            options.Optimize = optimize;
            options.Lossy = lossy;
            std::unique_ptr<TGIFImage> image = AnimationToGIF(*opened.Animation, options);
            image->PixelCoding = coding;
            image->SaveToFile(positional[1]);
        } else {
            // If there is neither a GIF nor a still with pixels, the input has nothing to write,
            // and the error is reported as ImageEmpty with exit 1.
            if (!gif && (!opened.Still || opened.Still->Empty())) throw GIFException(gifmsg::ImageEmpty);
            TGIFImage image;
            image.ReductionMethod = uint8_t(reduction);
            image.DitherMethod = uint8_t(dither);
            image.ReductionDepth = depth;
            image.PixelCoding = coding;
            // Attached before Assign and OptimizeGIF, so any progress they report reaches the bar.
            bar.Attach(image);
            if (gif)
                image.Assign(*gif);
            else if (const TDeferredDecode* deferred = opened.Still->DeferredDecode())
                image.Assign(deferred->Bitmap());
            else
                image.Assign(*opened.Still);
            // lossy is 0 unless --lossy was given, and the check above lets a nonzero level reach
            // this point only together with --optimize.
            if (optimize) OptimizeGIF(image, lossy);
            image.SaveToFile(positional[1]);
        }
    } catch (const std::exception& e) {
        return Fail(e);
    }
    // Reached only when writing succeeded; any failure has already returned exit 1 through Fail.
    ReportSizes(positional[0], positional[1]);
    return ExitOk;
}

int OptimizeCommand(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    // A bit set of slimming steps; zero selects the full optimisation instead.
    TSlimOptions steps = 0;
    int lossy = 0;
    for (const std::string& a : args) {
        if (a == "--trim")
            steps |= soTrim;
        else if (a == "--merge")
            steps |= soMerge;
        else if (a == "--cleanup")
            steps |= soCleanup;
        else if (a == "--compact")
            steps |= soCompactMaps;
        else if (a.rfind("--lossy", 0) == 0) {
            if (!ParseLossy(a, lossy)) return Usage("--lossy takes a level from 1 to 200, as --lossy=N");
        } else if (!a.empty() && a[0] == '-' && a != "-")
            return Usage("unknown option '" + a + "'");
        else
            positional.push_back(a);
    }
    if (positional.size() != 2) return Usage("optimize needs an input GIF and an output file");
    // The command runs either the chosen slimming steps or the lossy full optimisation, never
    // both.
    if (steps != 0 && lossy != 0) return Usage("--lossy cannot go with the slimming steps");

    TProgressBar bar;
    try {
        TGIFImage image;
        // Attached before loading, so decoding the input can show progress too.
        bar.Attach(image);
        image.LoadFromFile(positional[0]);
        if (steps != 0) {
            // Slimming passes the image's own reduction method, dither and depth, and its result
            // is written as it is, even if it is larger than the input.
            SlimImage(image, steps, image.ReductionMethod, image.DitherMethod, image.ReductionDepth);
            image.SaveToFile(positional[1]);
        } else {
            TOptimizeOptions options;
            options.Lossy = lossy;
            OptimizeAnimation(image, options);
            // Compares the optimised image with the input file and writes whichever is smaller, so
            // this path never makes the file grow.
            WriteSmallerOf(positional[0], image, positional[1]);
        }
    } catch (const std::exception& e) {
        return Fail(e);
    }
    ReportSizes(positional[0], positional[1]);
    return ExitOk;
}

} // namespace zapic::tool
