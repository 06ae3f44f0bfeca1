#pragma once
// libwebp's demuxer and animation decoder, freed when they go out of scope.
#include <memory>

#include <webp/demux.h>

namespace zapic {

struct TWebPDemuxCloser {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct TWebPAnimCloser {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
using TWebPDemux = std::unique_ptr<WebPDemuxer, TWebPDemuxCloser>;
using TWebPAnimDecoder = std::unique_ptr<WebPAnimDecoder, TWebPAnimCloser>;

} // namespace zapic
