// zapic-gif info and decode.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "tools/zapic_gif_commands.h"

namespace zapic::tool {

namespace {

const char* VersionName(int version) {
    switch (version) {
    case gv87a: return "87a";
    case gv89a: return "89a";
    default: return "none";
    }
}

// Text from the file, with anything unprintable shown as \xNN.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Printable bytes 0x20 to 0x7E pass through except the backslash, which is escaped too so
        // that a literal "\x41" in the text cannot pass for an escaped byte; a tab (9) becomes
        // \x09 and a backslash \x5C.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Loads the file; on failure prints "zapic-gif: <message>" and returns false.
bool Load(TGIFImage& image, const std::string& fileName) {
    try {
        // The stream is opened for reading with writes by others denied, and it closes when the
        // try block ends, whether loading succeeds or throws.
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        image.LoadFromStream(stream);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zapic-gif: %s\n", e.what());
        return false;
    }
}

void PrintInfo(TGIFImage& image) {
    const TGIFHeader& header = image.ScreenHeader();
    const TLogicalScreenDescriptor& s = header.ScreenDescriptor;
    std::printf("screen: %d x %d, background %d, aspect %d, global colors %d\n", s.ScreenWidth,
                s.ScreenHeight, s.BackgroundColorIndex, s.AspectRatio, image.GlobalMap().EntryCount());
    std::printf("version: %s declared, %s needed\n", Printable(header.SignatureVersion()).c_str(),
                VersionName(image.FileVersion()));
    std::printf("frames: %d\n", image.FrameCount());

    // Only the first loop extension found across all frames is reported. Comments from every frame
    // are gathered in frame order and printed after all the frame lines.
    bool haveLoop = false;
    int loopCount = 0;
    std::vector<std::string> comments;
    for (int i = 0; i < image.FrameCount(); ++i) {
        TGIFSubImage& frame = image.Frame(i);
        for (int e = 0; e < frame.ExtensionItems().ItemCount(); ++e) {
            TGIFExtension* ext = frame.ExtensionItems().Extension(e);
            // Once haveLoop is set, a later loop extension falls to the else branch, fails the
            // comment cast and is skipped.
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext); loop && !haveLoop) {
                haveLoop = true;
                loopCount = loop->LoopCount;
            } else if (auto* comment = dynamic_cast<TGIFCommentExtension*>(ext)) {
                for (const std::string& line : comment->TextLines) comments.push_back(line);
            }
        }
        // A frame without pixels still had its extensions scanned above, so its loop and comment
        // extensions count; for it, only the extension count is printed.
        if (frame.HasNoPixels()) {
            std::printf("frame %d: no image, %d extensions\n", i, frame.ExtensionItems().ItemCount());
            continue;
        }
        TGIFGraphicControlExtension* gce = frame.ControlExtension();
        std::string transparent = "none";
        // The transparent index is shown only when the frame reports transparency and also has a
        // control extension; otherwise it prints "none".
        if (frame.IsTransparent() && gce) transparent = std::to_string(gce->TransparentIndex());
        // Without a control extension, delay and disposal print as 0 and user input as "no".
        std::printf("frame %d: left %d, top %d, width %d, height %d, interlaced %s, local colors %d, "
                    "transparent %s, delay %d, disposal %d, user input %s\n",
                    i, frame.Left(), frame.Top(), frame.Width(), frame.Height(),
                    frame.IsInterlaced() ? "yes" : "no", frame.LocalMap().EntryCount(), transparent.c_str(),
                    gce ? gce->DelayTime() : 0, gce ? gce->DisposalMethod() : 0,
                    gce && gce->WaitsForInput() ? "yes" : "no");
    }
    if (haveLoop) {
        // A stored count of 0 means endless, so "loop: 0" is never printed.
        if (loopCount == 0)
            std::printf("loop: endless\n");
        else
            std::printf("loop: %d\n", loopCount);
    }
    for (const std::string& line : comments) std::printf("comment: %s\n", Printable(line).c_str());
}

} // namespace

int InfoCommand(const std::vector<std::string>& args) {
    std::string file;
    bool warnings = false;
    for (const std::string& a : args) {
        // Any argument starting with '-' other than "-" itself is an unknown option, "-" is taken
        // as the file, and a second file is a usage error.
        if (a == "--warnings")
            warnings = true;
        else if (!a.empty() && a[0] == '-' && a != "-")
            return Usage("unknown option '" + a + "'");
        else if (file.empty())
            file = a;
        else
            return Usage("info takes one file");
    }
    if (file.empty()) return Usage("info needs a file");

    TGIFImage image;
    // The handler is set before Load so that warnings raised while parsing reach stderr.
    if (warnings)
        image.OnWarningReport = [](TPersistent*, int, const std::string& message) {
            std::fprintf(stderr, "warning: %s\n", message.c_str());
        };
    if (!Load(image, file)) return ExitFailed;
    PrintInfo(image);
    return ExitOk;
}

int DecodeCommand(const std::vector<std::string>& args) {
    std::string file;
    long repeat = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--repeat") {
            if (i + 1 >= args.size()) return Usage("--repeat needs a number");
            const std::string& value = args[++i];
            char* end = nullptr;
            // errno is cleared so that an out-of-range result from strtol is caught. The check
            // rejects empty text, trailing characters as in "10x", and values outside 1 to 1000000
            // such as "0".
            errno = 0;
            repeat = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || repeat < 1 || repeat > 1000000)
                return Usage("--repeat needs a number from 1 to 1000000");
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage("unknown option '" + a + "'");
        } else if (file.empty()) {
            file = a;
        } else {
            return Usage("decode takes one file");
        }
    }
    if (file.empty()) return Usage("decode needs a file");

    // The file is read once; each round decodes it from memory, as a benchmark wants.
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadWholeFile(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zapic-gif: %s\n", e.what());
        return ExitFailed;
    }
    TMemoryStream stream(std::move(bytes));
    int frames = 0;
    for (long round = 0; round < repeat; ++round) {
        // A fresh image each round keeps one decode's state out of the next.
        TGIFImage image;
        try {
            // Rewinding is needed because the previous load leaves the stream past the data it
            // read.
            stream.SetPosition(0);
            image.LoadFromStream(stream);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zapic-gif: %s\n", e.what());
            // A failure in any round ends the command at once, without the summary line.
            return ExitFailed;
        }
        // Only the last round's count is kept; every round decodes the same bytes.
        frames = image.FrameCount();
    }
    std::printf("decoded %d frames %ld times\n", frames, repeat);
    return ExitOk;
}

} // namespace zapic::tool
