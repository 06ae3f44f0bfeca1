#include "ui/show_picture.h"

#include "ui/animation_player.h"
#include "ui/image_control.h"

namespace zapic {

std::unique_ptr<TGraphic> ShowPicture(TImage& image, TOpenedPicture& picture,
                                      const std::function<TAnimationPlayer*()>& player) {
    // The control's new graphic ends any play of the one before.
    std::unique_ptr<TGraphic> previous = image.ShowStill(std::move(picture.Still));
    if (picture.Animation)
        if (TAnimationPlayer* playing = player ? player() : nullptr)
            playing->AttachAnimation(std::move(picture.Animation), image);
    return previous;
}

} // namespace zapic
