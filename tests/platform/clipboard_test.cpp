/*
 * Checks that clipboard format names map to numbers that stay fixed for the process and are
 * matched without regard to case. It also checks that the in-memory clipboard keeps one block per
 * format until cleared and can be told to refuse writes. Finally it checks that the process-wide
 * clipboard can be swapped out and put back.
 */
#include <gtest/gtest.h>

#include "platform/clipboard.h"

using namespace zapic;

TEST(Clipboard, RegisteredFormatsKeepTheirNumberForTheWholeProcess) {
    uint32_t gif = RegisterClipboardFormat("GIF Image");
    EXPECT_GE(gif, 0xC000u);
    // The lower-case spelling returns the number of the earlier registration, so names are
    // compared without regard to case.
    EXPECT_EQ(RegisterClipboardFormat("gif image"), gif);
    uint32_t other = RegisterClipboardFormat("Zapic Test Format");
    EXPECT_NE(other, gif);
    EXPECT_GE(other, 0xC000u);
    EXPECT_EQ(GetClipboardFormatName(gif), "GIF Image");
    EXPECT_EQ(GetClipboardFormatName(CF_BITMAP), "");
    EXPECT_EQ(GetClipboardFormatName(0xFFFF), "");
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

TEST(Clipboard, MemoryClipboardHoldsOneBlockPerFormatUntilCleared) {
    TMemoryClipboard clipboard;
    uint32_t gif = RegisterClipboardFormat("GIF Image");
    EXPECT_FALSE(clipboard.GetData(gif).has_value());
    ASSERT_TRUE(clipboard.SetData(gif, {'G', 'I', 'F'}));
    ASSERT_TRUE(clipboard.SetData(CF_BITMAP, {40, 0, 0, 0}));
    // A second write to the same format replaces the earlier block rather than adding one, so
    // Formats lists gif only once.
    ASSERT_TRUE(clipboard.SetData(gif, {'G', 'I', 'F', '8', '9', 'a'}));
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_EQ(*clipboard.GetData(gif), (std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}));
    // The order is not that of the writes: gif was set first, yet CF_BITMAP comes first.
    EXPECT_EQ(clipboard.Formats(), (std::vector<uint32_t>{CF_BITMAP, gif}));
    clipboard.Clear();
    EXPECT_FALSE(clipboard.HasFormat(gif));
    EXPECT_TRUE(clipboard.Formats().empty());

    clipboard.SetRefuseWrites(true);
    EXPECT_FALSE(clipboard.SetData(gif, {1}));
    EXPECT_FALSE(clipboard.HasFormat(gif));
    clipboard.SetRefuseWrites(false);
    // Format 0, which an empty name registers to, is refused even when writes are allowed.
    EXPECT_FALSE(clipboard.SetData(0, {1}));
}

TEST(Clipboard, InstalledClipboardCanBeReplaced) {
    Clipboard().Clear();
    Clipboard().SetData(CF_TEXT, {'a'});
    auto mine = std::make_unique<TMemoryClipboard>();
    TMemoryClipboard* raw = mine.get();
    // SetClipboard returns the clipboard it displaced; reinstalling it below brings back the
    // CF_TEXT block set before the swap.
    auto previous = SetClipboard(std::move(mine));
    EXPECT_EQ(&Clipboard(), raw);
    EXPECT_FALSE(Clipboard().HasFormat(CF_TEXT));
    SetClipboard(std::move(previous));
    EXPECT_TRUE(Clipboard().HasFormat(CF_TEXT));
    Clipboard().Clear();
}
