#pragma once
// The one way an opened picture reaches the screen, for every window and every road a picture
// comes by (the file list, the command line, a drop, a preload, a slide, a paste, a scan).
#include <functional>
#include <memory>

#include "formats/opened_picture.h"

namespace zapic {

class TAnimationPlayer;
class TImage;

// Puts the still of `picture` into `image` and hands its animation, if it has one, to the
// player that `player` gives (made when first needed); the player lets go of any animation it
// played before. Size, frame count and warnings stay in `picture` for the caller. Returns the
// graphic the control showed before.
std::unique_ptr<TGraphic> ShowPicture(TImage& image, TOpenedPicture& picture,
                                      const std::function<TAnimationPlayer*()>& player);

} // namespace zapic
