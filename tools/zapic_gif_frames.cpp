// zapic-gif frames: every frame of a picture as a 32-bit BMP or a PAM file with alpha.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "gif/gif_types.h"
#include "gif/gif_register.h"
#include "platform/bitmap.h"
#include "platform/icon.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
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

// Time that passes only by the painter's own sleeps: the animation plays without delays.
class TNoDelayClock : public TPainterClock {
public:
    uint32_t Now() override { return now_; }
    void Sleep(int ms) override { now_ += uint32_t(std::max(ms, 0)); }

private:
    uint32_t now_ = 0;
};

// One play of the animation onto a logical screen that starts as `underlay`: the screen after
// each frame.
std::vector<TRGBAImage> PlayOnto(TGIFImage& gif, TColor underlay) {
    TBitmap screen(gif.Width(), gif.Height(), TPixelFormat::pf32bit);
    screen.Canvas().BrushColor = underlay;
    screen.Canvas().FillRect(Rect(0, 0, gif.Width(), gif.Height()));
    std::vector<TRGBAImage> shots;
    gif.OnFramePainted = [&](void*) { shots.push_back(FromBitmap(screen)); };
    TNoDelayClock clock;
    SetPainterClock(&clock);
    TGIFPainter* painter = nullptr;
    try {
        gif.StartPainter(painter, screen.Canvas(), dfTransparent | dfAnimate,
                         Rect(0, 0, gif.Width(), gif.Height()));
    } catch (...) {
        SetPainterClock(nullptr);
        gif.OnFramePainted = nullptr;
        throw;
    }
    SetPainterClock(nullptr);
    gif.OnFramePainted = nullptr;
    return shots;
}

// The screen starts fully transparent: played over black and over white, a pixel that comes
// out the same both times was drawn by a frame and is opaque, any other still shows the start.
std::vector<TRGBAImage> Coalesce(TGIFImage& gif) {
    std::vector<TRGBAImage> black = PlayOnto(gif, clBlack);
    std::vector<TRGBAImage> white = PlayOnto(gif, clWhite);
    const size_t n = std::min(black.size(), white.size());
    black.resize(n);
    for (size_t f = 0; f < n; ++f) {
        std::vector<uint8_t>& a = black[f].Pixels;
        const std::vector<uint8_t>& b = white[f].Pixels;
        for (size_t i = 0; i + 3 < a.size(); i += 4) {
            if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
            a[i] = a[i + 1] = a[i + 2] = a[i + 3] = 0;
        }
    }
    return black;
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

    RegisterPlatformFormats();
    RegisterGIFImage();
    TPicture picture;
    std::vector<TRGBAImage> frames;
    try {
        picture.LoadFromFile(file);
        TGraphic* graphic = picture.Graphic();
        if (auto* gif = dynamic_cast<TGIFImage*>(graphic); gif && coalesce) {
            frames = Coalesce(*gif);
        } else if (gif) {
            for (int i = 0; i < gif->FrameCount(); ++i) frames.push_back(FromFrame(gif->Frame(i)));
        } else if (graphic && !graphic->Empty()) {
            TBitmap bitmap;
            bitmap.Assign(*graphic);
            frames.push_back(FromBitmap(bitmap));
            if (auto* icon = dynamic_cast<TIcon*>(graphic)) ApplyMask(frames.back(), icon->MaskBitmap());
        }
        std::filesystem::create_directories(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zapic-gif: %s\n", e.what());
        return ExitFailed;
    }

    int written = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].Width == 0 || frames[i].Height == 0) {
            std::fprintf(stderr, "zapic-gif: frame %zu has no pixels; no file written for it\n", i);
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03zu.%s", i, format.c_str());
        try {
            WriteFileAtomically(folder / name,
                                format == "bmp" ? EncodeBMP(frames[i]) : EncodePAM(frames[i]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zapic-gif: %s\n", e.what());
            return ExitFailed;
        }
        std::printf("%s\n", (folder / name).string().c_str());
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "zapic-gif: %s has no frames to write\n", file.c_str());
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace zapic::tool
