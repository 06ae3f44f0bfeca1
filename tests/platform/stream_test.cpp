/*
 * These tests check TMemoryStream reading, writing and seeking. They also check TFileStream in
 * fmCreate mode, which keeps the target unchanged until the stream commits, and that open and
 * create errors name the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/exceptions.h"
#include "platform/stream.h"

using namespace zapic;
namespace fs = std::filesystem;

namespace {
fs::path TempDir() {
    // The folder name carries the process id, so separate processes do not share files.
    fs::path dir = fs::temp_directory_path() / ("zapic-stream-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    s.SetPosition(1);
    char buf[8] = {};
    // Read returns how many bytes it could give: here 4 of the 8 asked for, starting at position
    // 1. ReadBuffer instead raises when too few remain, here 2 where 3 are needed.
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    s.SetPosition(3);
    EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
}

TEST(Stream, CreatedFileReplacesTargetOnlyWhenCommitted) {
    fs::path target = TempDir() / "out.bin";
    WriteWholeFile(target.string(), "old", 3);
    {
        TFileStream out(target.string(), fmCreate);
        out.WriteBuffer("new contents", 12);
        EXPECT_EQ(Slurp(target), "old"); // nothing visible before the rename
        // Abandon discards what was written, so leaving the scope does not replace the target.
        out.Abandon();
    }
    EXPECT_EQ(Slurp(target), "old");
    // Leaving the scope through an exception must also discard the half-written data.
    try {
        TFileStream out(target.string(), fmCreate);
        out.WriteBuffer("half", 4);
        throw std::runtime_error("failure while writing");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Slurp(target), "old");
    WriteWholeFile(target.string(), "new", 3);
    EXPECT_EQ(Slurp(target), "new");
    // Only the target may remain in the folder; neither the abandoned nor the failed write may
    // leave its temporary file.
    for (auto& entry : fs::directory_iterator(target.parent_path()))
        EXPECT_EQ(entry.path().filename(), "out.bin") << "temporary file left behind";
}

TEST(Stream, OpenAndCreateErrorsNameTheFile) {
    try {
        TFileStream in("/nonexistent/zapic.bin", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/zapic.bin");
    }
    try {
        TFileStream out("/nonexistent/zapic.bin", fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_STREQ(e.what(), "Cannot create file /nonexistent/zapic.bin");
    }
}
