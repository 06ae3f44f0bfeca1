// Frames counted from a GIF's block structure, without decoding: as the reader finds them.
#include <gtest/gtest.h>

#include <vector>

#include "gif/gif_frame_count.h"

namespace zapic {
namespace {

std::vector<uint8_t> Header(const char* signature) {
    std::vector<uint8_t> b(signature, signature + 6);
    b.insert(b.end(), {2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // 2 x 1, two colours
    return b;
}

void AddFrame(std::vector<uint8_t>& b) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});           // graphic control
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0}); // image and its data
}

TEST(GIFFrameCount, CountsWhatTheReaderWouldRead) {
    auto frames = [](const char* signature, int n, bool trailer = true) {
        std::vector<uint8_t> b = Header(signature);
        for (int i = 0; i < n; ++i) AddFrame(b);
        b.insert(b.end(), {0x21, 0xFE, 2, 'h', 'i', 0}); // a comment after the frames
        if (trailer) b.push_back(0x3B);
        return b;
    };
    std::vector<uint8_t> junk = {1, 2, 3, 4};
    const std::vector<uint8_t> three = frames("GIF89a", 3);
    junk.insert(junk.end(), three.begin(), three.end());
    std::vector<uint8_t> cut = frames("GIF89a", 2, false);
    cut.resize(cut.size() - 10); // into the second frame's data
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int count;
    } cases[] = {
        {"two frames", frames("GIF89a", 2), 2},
        {"lower case, another version", frames("gif12x", 2), 2},
        {"four bytes before the signature", junk, 3},
        {"cut inside the second frame", cut, 2},
        {"only extensions", frames("GIF87a", 0), 0},
        {"no trailer", frames("GIF89a", 1, false), 1},
        {"not a GIF", {'P', 'N', 'G', 0, 0, 0, 0, 0}, 0},
        {"header cut short", {'G', 'I', 'F', '8', '9', 'a', 1}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CountGIFFrames(c.bytes.data(), c.bytes.size()), c.count) << c.name;
}

} // namespace
} // namespace zapic
