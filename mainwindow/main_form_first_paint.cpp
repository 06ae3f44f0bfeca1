// A large picture (a JPEG) is not decoded when it opens: the picture control paints it first from a quick
// decode of what the pane shows and swaps in the full picture when a worker has decoded it.
#include <QScreen>
#include <utility>

#include "mainwindow/main_form.h"
#include "platform/deferred_decode.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/zoom.h"

namespace zapic {

void TMainForm::PrepareFirstPaint() {
    const TGraphic* shown = Image1->Picture().Graphic();
    const TDeferredDecode* deferred = shown ? shown->DeferredDecode() : nullptr;
    if (!deferred || deferred->Decoded()) return;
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
        const TGraphic* shown = Image1->Picture().Graphic();
        const TDeferredDecode* deferred = shown ? shown->DeferredDecode() : nullptr;
        if (!deferred) return;
        if (deferred->Decoded()) {
            badFileIfUndecodable_ = false;
            ShowDamage(!deferred->Damage().empty());
        } else if (std::exchange(badFileIfUndecodable_, false)) {
            Image1->Picture().SetGraphic(nullptr);
            ShowBadFile(11);
        }
    };
}

} // namespace zapic
