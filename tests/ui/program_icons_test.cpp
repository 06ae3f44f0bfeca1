// The help glyph drawn on a start-up thread is the glyph the main thread draws, in every state.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <thread>

#include "ui/program_icons.h"

namespace zapic {
namespace {

int InkedPixels(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) != 0;
    return inked;
}

TEST(ProgramIconsTest, TheTextGlyphDrawnOnAThreadIsTheOneDrawnHere) {
    const TGlyphState states[] = {TGlyphState::Normal, TGlyphState::Hot, TGlyphState::Grayed};
    QImage here[3];
    for (int i = 0; i < 3; ++i) here[i] = ToolGlyph(6, states[i]).toImage().convertToFormat(QImage::Format_ARGB32);

    TextGlyphsComing();
    std::thread painter([] { PrepareTextGlyphs(); });
    QImage prepared[3];
    for (int i = 0; i < 3; ++i)
        prepared[i] = ToolGlyph(6, states[i]).toImage().convertToFormat(QImage::Format_ARGB32); // waits for it
    painter.join();

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(InkedPixels(here[i]), 100);
        EXPECT_EQ(prepared[i].size(), QSize(20, 20));
        EXPECT_EQ(prepared[i], here[i]);
    }
    // The states differ in their colours; outside the circle the glyph is transparent.
    EXPECT_NE(here[0], here[1]);
    EXPECT_NE(here[0], here[2]);
    EXPECT_EQ(qAlpha(here[0].pixel(2, 2)), 0);
}

} // namespace
} // namespace zapic
