#include <gtest/gtest.h>

#include <string>

#include <QScrollBar>

#include "platform/stream.h"
#include "platform/svg_image.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

// 20 x 10 units: a black stripe one unit wide at x = 10, the rest transparent.
std::unique_ptr<TSVGImage> stripe() {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                             "<rect x=\"10\" width=\"1\" height=\"10\" fill=\"black\"/></svg>";
    TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    auto svg = std::make_unique<TSVGImage>();
    svg->LoadFromStream(stream);
    return svg;
}

// At eight times its size the stripe is eight pixels wide with hard edges, and the pane's
// colour shows around it: the drawing is rendered at the zoomed size, not enlarged from its
// own-size pixels (which would blur each edge over several pixels). Scrolled, the same holds.
TEST(ImageControl, ADrawingIsRenderedSharpAtTheZoomedSize) {
    TScrollBox box;
    box.SetColor(RGB(0, 0, 255));
    box.resize(120, 90);
    auto* image = new TImage;
    box.setWidget(image);
    image->SetAlign(TAlign::alNone);
    image->SetStretch(true);
    image->Picture().SetGraphic(stripe());
    image->SetWidth(160);
    image->SetHeight(80);
    box.show();
    for (int scroll : {0, 40}) {
        SCOPED_TRACE(scroll);
        box.horizontalScrollBar()->setValue(scroll);
        ASSERT_EQ(image->x(), -scroll);
        QImage shown = box.viewport()->grab(QRect(0, 0, 120, 80)).toImage();
        for (int x = 80; x < 88; ++x) EXPECT_EQ(shown.pixel(x - scroll, 40) & 0xFFFFFF, 0u) << x;
        for (int x : {79, 88}) EXPECT_EQ(shown.pixel(x - scroll, 40) & 0xFFFFFF, 0x0000FFu) << x;
    }
}

} // namespace
} // namespace zapic
