// A large JPEG is not decoded when it opens: the picture control paints it first from a quick
// decode of what the pane shows and swaps in the full picture when a worker has decoded it.
#include <QScreen>
#include <utility>

#include "mainwindow/main_form.h"
#include "platform/jpeg_image.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/zoom.h"

namespace zapic {

bool TMainForm::DecodeLater(const TJPEGImage& jpeg) const {
    const QSize view = ScrollBox1->viewport()->size();
    const int64_t shown = std::max<int64_t>(int64_t(view.width()) * view.height(), 1);
    return int64_t(jpeg.Width()) * jpeg.Height() >= 2 * shown;
}

void TMainForm::PrepareFirstPaint() {
    auto* jpeg = dynamic_cast<TJPEGImage*>(Image1->Picture().Graphic());
    if (!jpeg || jpeg->Decoded() || !DecodeLater(*jpeg)) return;
    // The window is not on screen yet and its pane's final size is not known; it is no larger
    // than the screen's free area, and a stand-in made for that covers any smaller pane.
    const QScreen* on = screen();
    if (!on) return;
    const QSize pane = on->availableGeometry().size();
    const int32_t percent = ZoomPercent(pane);
    Image1->PrepareFirstPaint(QSize(ZoomLength(NaturalWidth, percent), ZoomLength(NaturalHeight, percent)), pane);
}

void TMainForm::ConnectFirstPaint() {
    // What the status bar says of damage comes with the full decode; a picture from the file
    // list that cannot be decoded at all is a bad file, as when it was decoded at once.
    Image1->OnFullPicture = [this] {
        auto* jpeg = dynamic_cast<TJPEGImage*>(Image1->Picture().Graphic());
        if (!jpeg) return;
        if (jpeg->Decoded()) {
            badFileIfUndecodable_ = false;
            ShowDamage(!jpeg->Damage().empty());
        } else if (std::exchange(badFileIfUndecodable_, false)) {
            Image1->Picture().SetGraphic(nullptr);
            ShowBadFile(11);
        }
    };
}

} // namespace zapic
