#pragma once
// giflib reading a whole GIF held in memory, for the benchmarks that compare against it.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The file read with DGifSlurp, or null when giflib fails. The memory is read only while this
// runs; the caller closes the result with DGifCloseFile.
inline GifFileType* GiflibSlurp(const std::vector<uint8_t>& file) {
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t pos;
    } source{&file, 0};
    auto read = [](GifFileType* gif, GifByteType* data, int n) -> int {
        auto* s = static_cast<Source*>(gif->UserData);
        const int k = int(std::min<size_t>(size_t(n), s->bytes->size() - s->pos));
        std::copy_n(s->bytes->data() + s->pos, k, data);
        s->pos += size_t(k);
        return k;
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&source, read, &error);
    if (gif && DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        gif = nullptr;
    }
    if (gif) gif->UserData = nullptr;
    return gif;
}
