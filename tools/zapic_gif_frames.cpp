// zapic-gif frames: every frame of a picture (any format the program opens; every page of an
// animation) as a 32-bit BMP or a PAM file with alpha.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/gif_animation.h"
#include "formats/open_picture.h"
#include "formats/register_picture_formats.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/deferred_decode.h"
#include "tools/zapic_gif_commands.h"

namespace zapic::tool {

namespace {

// Red, green, blue, alpha per pixel, rows top-down.
struct TRGBAImage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
};

// Alpha 0 where a pf1bit mask of the picture's size has a 1 bit.
void ApplyMask(TRGBAImage& image, const TBitmap& mask) {
    if (mask.Width() != image.Width || mask.Height() != image.Height || !mask.Monochrome()) return;
    for (int y = 0; y < image.Height; ++y) {
        const uint8_t* bits = mask.ScanLine(y);
        uint8_t* out = image.Pixels.data() + size_t(y) * size_t(image.Width) * 4;
        for (int x = 0; x < image.Width; ++x)
            if (bits[x >> 3] & (0x80 >> (x & 7))) out[size_t(x) * 4 + 3] = 0;
    }
}

TRGBAImage FromBitmap(const TBitmap& source) {
    if (source.HasAlpha()) {
        TRGBAImage image{source.Width(), source.Height(), {}};
        image.Pixels.resize(size_t(image.Width) * size_t(image.Height) * 4);
        for (int y = 0; y < image.Height; ++y) {
            const uint8_t* in = source.ScanLine(y);
            uint8_t* out = image.Pixels.data() + size_t(y) * size_t(image.Width) * 4;
            for (int x = 0; x < image.Width; ++x, in += 4, out += 4)
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        }
        return image;
    }
    TBitmap bitmap(source);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    TRGBAImage image{bitmap.Width(), bitmap.Height(), {}};
    image.Pixels.resize(size_t(image.Width) * size_t(image.Height) * 4);
    for (int y = 0; y < image.Height; ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        uint8_t* out = image.Pixels.data() + size_t(y) * size_t(image.Width) * 4;
        for (int x = 0; x < image.Width; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
    return image;
}

// The frame's own rendering; its transparent pixels become alpha 0.
TRGBAImage FromFrame(TGIFSubImage& frame) {
    TBitmap* rendered = frame.RenderedBitmap();
    if (!rendered) return {};
    TRGBAImage image = FromBitmap(*rendered);
    if (frame.IsTransparent() && frame.MaskAvailable()) ApplyMask(image, *frame.TransparencyMask());
    return image;
}

void PutWord(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A bottom-up BMP with a BITMAPV4HEADER whose bit fields name the alpha channel.
std::string EncodeBMP(const TRGBAImage& image) {
    const uint32_t pixelBytes = uint32_t(image.Width) * uint32_t(image.Height) * 4;
    const uint32_t offset = 14 + 108;
    std::string s;
    s.reserve(offset + pixelBytes);
    s += "BM";
    PutWord(s, offset + pixelBytes, 4);
    PutWord(s, 0, 4);
    PutWord(s, offset, 4);
    PutWord(s, 108, 4);
    PutWord(s, uint32_t(image.Width), 4);
    PutWord(s, uint32_t(image.Height), 4);
    PutWord(s, 1, 2);
    PutWord(s, 32, 2);
    PutWord(s, 3, 4);  // BI_BITFIELDS
    PutWord(s, pixelBytes, 4);
    PutWord(s, 2835, 4);
    PutWord(s, 2835, 4);
    PutWord(s, 0, 4);
    PutWord(s, 0, 4);
    PutWord(s, 0x00FF0000, 4);
    PutWord(s, 0x0000FF00, 4);
    PutWord(s, 0x000000FF, 4);
    PutWord(s, 0xFF000000, 4);
    PutWord(s, 0x73524742, 4);  // LCS_sRGB
    s.append(36 + 12, '\0');    // endpoints and gamma
    for (int y = image.Height - 1; y >= 0; --y) {
        const uint8_t* p = image.Pixels.data() + size_t(y) * size_t(image.Width) * 4;
        for (int x = 0; x < image.Width; ++x, p += 4) {
            s.push_back(char(p[2]));
            s.push_back(char(p[1]));
            s.push_back(char(p[0]));
            s.push_back(char(p[3]));
        }
    }
    return s;
}

std::string EncodePAM(const TRGBAImage& image) {
    std::string s = "P7\nWIDTH " + std::to_string(image.Width) + "\nHEIGHT " + std::to_string(image.Height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    s.append(reinterpret_cast<const char*>(image.Pixels.data()), image.Pixels.size());
    return s;
}

// Written beside the target and renamed over it, so a failure leaves no half file.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    std::filesystem::rename(temporary, path);
}

// The frame's area cut out of the canvas composed after it.
TRGBAImage FrameArea(const TBitmap& canvas, const TRect& area) {
    TRGBAImage whole = FromBitmap(canvas);
    TRGBAImage part{area.Width(), area.Height(), {}};
    part.Pixels.resize(size_t(part.Width) * size_t(part.Height) * 4);
    for (int y = 0; y < part.Height; ++y)
        std::copy_n(whole.Pixels.data() + (size_t(area.Top + y) * size_t(whole.Width) + size_t(area.Left)) * 4,
                    size_t(part.Width) * 4, part.Pixels.data() + size_t(y) * size_t(part.Width) * 4);
    return part;
}

// The picture's still as a bitmap: its pixels, decoded or drawn at its own size.
TBitmap StillBitmap(const TGraphic& still) {
    if (const TBitmap* bitmap = still.AsBitmap()) return *bitmap;
    if (const TDeferredDecode* deferred = still.DeferredDecode()) return deferred->Bitmap();
    TBitmap drawn;
    drawn.Assign(still);
    return drawn;
}

} // namespace

int FramesCommand(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string format = "bmp";
    bool coalesce = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--format") {
            if (i + 1 >= args.size()) return Usage("--format needs bmp or pam");
            format = args[++i];
            if (format != "bmp" && format != "pam") return Usage("--format needs bmp or pam");
        } else if (a == "--coalesce") {
            coalesce = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return Usage("frames needs a file and an output folder");
    const std::string& file = positional[0];
    const std::filesystem::path folder = positional[1];

    RegisterPictureFormats();
    int written = 0;
    // Each frame is made and written before the next: an animation of any length needs the
    // memory of one frame and the animation's own cache.
    auto write = [&](size_t index, const TRGBAImage& frame) {
        if (frame.Width == 0 || frame.Height == 0) {
            std::fprintf(stderr, "zapic-gif: frame %zu has no pixels; no file written for it\n", index);
            return;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03zu.%s", index, format.c_str());
        WriteFileAtomically(folder / name, format == "bmp" ? EncodeBMP(frame) : EncodePAM(frame));
        std::printf("%s\n", (folder / name).string().c_str());
        ++written;
    };
    try {
        TOpenedPicture opened = OpenPicture(file);
        std::filesystem::create_directories(folder);
        if (TAnimation* animation = opened.Animation.get()) {
            // Without --coalesce a GIF's frames are written as stored, another format's as its
            // area shows once the frame is drawn.
            const TGIFImage* gif = coalesce ? nullptr : GIFOfAnimation(*animation);
            for (int i = 0; i < animation->FrameCount(); ++i) {
                if (gif)
                    write(size_t(i), FromFrame(gif->Frame(i)));
                else if (coalesce)
                    write(size_t(i), FromBitmap(animation->Composed(i)));
                else
                    write(size_t(i), FrameArea(animation->Composed(i), animation->Frame(i).Area));
            }
        } else if (opened.Still && !opened.Still->Empty()) {
            write(0, FromBitmap(StillBitmap(*opened.Still)));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zapic-gif: %s\n", e.what());
        return ExitFailed;
    }
    if (written == 0) {
        std::fprintf(stderr, "zapic-gif: %s has no frames to write\n", file.c_str());
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace zapic::tool
