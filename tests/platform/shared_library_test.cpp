/*
 * These tests check TSharedLibrary, which opens a shared library by soname and hands out its
 * functions. A missing library or function is reported as an EUnsupportedGraphicFormat carrying
 * the format name given to its constructor. The system zlib serves as a library that exists, and
 * handles are compared with dlopen using RTLD_NOLOAD, which returns an already loaded library
 * without loading it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "platform/shared_library.h"

using namespace zapic;

namespace {

// The failure a picture of the format would report, with its message.
std::string FailureOf(TSharedLibrary& library, const char* symbol) {
    // Returns the message of the failure that Symbol raises and checks that it carries the format
    // name. If nothing is raised, the test fails and an empty string is returned.
    try {
        library.Symbol(symbol);
    } catch (const EUnsupportedGraphicFormat& e) {
        EXPECT_EQ(e.FormatName(), "AVIF");
        return e.Message();
    }
    ADD_FAILURE() << "no failure for " << library.Soname() << " " << symbol;
    return {};
}

} // namespace

TEST(SharedLibrary, MissingLibraryOrFunctionIsAPictureErrorNamingIt) {
    struct Case {
        const char* soname;
        const char* symbol;
        const char* named; // what the message must name
    } cases[] = {
        {"libzapic-absent.so.7", "avifDecoderCreate", "libzapic-absent.so.7"},
        {"libz.so.1", "zapicNoSuchFunction", "zapicNoSuchFunction"},
    };
    // The message must name the soname in both cases, and for a missing function it must name the
    // function too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        TSharedLibrary library(c.soname, "AVIF");
        const std::string message = FailureOf(library, c.symbol);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_NE(message.find(c.soname), std::string::npos) << message;
        // Asked again, it fails the same way instead of crashing or handing out null.
        EXPECT_EQ(FailureOf(library, c.symbol), message);
    }
}

TEST(SharedLibrary, FunctionsOfTheLibraryAreCallable) {
    TSharedLibrary library("libz.so.1", "AVIF");
    using Version = const char* (*)();
    // Get returns the symbol cast to the function pointer type given.
    const Version version = library.Get<Version>("zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
}

TEST(SharedLibrary, ThreadsOpeningAtOnceShareOneHandle) {
    constexpr int kThreads = 8;
    TSharedLibrary library("libz.so.1", "AVIF");
    // The latch releases all eight threads together, so their first calls to Handle overlap.
    std::latch start(kThreads);
    std::vector<void*> handles(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            handles[size_t(i)] = library.Handle();
        });
    for (std::thread& t : threads) t.join();
    // RTLD_NOLOAD takes another reference on the loaded handle, and dlclose below drops it.
    void* loaded = dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    for (void* handle : handles) EXPECT_EQ(handle, loaded);
    dlclose(loaded);
}
