#pragma once
// libjxl and libjxl_threads, opened when the first JPEG XL picture is decoded: the functions the
// JPEG XL class calls, each typed by libjxl's own declaration.
#include <memory>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace zapic {

#define ZAPIC_JXL_FUNCTIONS(X) \
    X(JxlDecoderCreate) \
    X(JxlDecoderDestroy) \
    X(JxlDecoderSubscribeEvents) \
    X(JxlDecoderSetParallelRunner) \
    X(JxlDecoderSetKeepOrientation) \
    X(JxlDecoderSetUnpremultiplyAlpha) \
    X(JxlDecoderSetInput) \
    X(JxlDecoderCloseInput) \
    X(JxlDecoderProcessInput) \
    X(JxlDecoderGetBasicInfo) \
    X(JxlDecoderGetColorAsEncodedProfile) \
    X(JxlDecoderSetPreferredColorProfile) \
    X(JxlDecoderGetICCProfileSize) \
    X(JxlDecoderGetColorAsICCProfile) \
    X(JxlDecoderImageOutBufferSize) \
    X(JxlDecoderSetImageOutBuffer)

#define ZAPIC_JXL_THREADS_FUNCTIONS(X) \
    X(JxlThreadParallelRunnerCreate) \
    X(JxlThreadParallelRunnerDestroy) \
    X(JxlThreadParallelRunnerDefaultNumWorkerThreads) \
    X(JxlThreadParallelRunner)

struct TJxlLibrary {
#define ZAPIC_LIBRARY_MEMBER(name) decltype(&::name) name;
    ZAPIC_JXL_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
    ZAPIC_JXL_THREADS_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
#undef ZAPIC_LIBRARY_MEMBER
};

// Every function resolved, both libraries opened on the first call (from any thread). Raises
// EUnsupportedGraphicFormat when a library or one of the functions is missing.
const TJxlLibrary& JxlLibrary();

// A decoder and a thread runner, destroyed through the table when they go out of scope (libjxl's
// own JxlDecoderMake and JxlThreadParallelRunnerMake call the library directly).
struct TJxlDecoderCloser {
    void operator()(JxlDecoder* decoder) const { JxlLibrary().JxlDecoderDestroy(decoder); }
};
struct TJxlRunnerCloser {
    void operator()(void* runner) const { JxlLibrary().JxlThreadParallelRunnerDestroy(runner); }
};
using TJxlDecoder = std::unique_ptr<JxlDecoder, TJxlDecoderCloser>;
using TJxlRunner = std::unique_ptr<void, TJxlRunnerCloser>;

} // namespace zapic
