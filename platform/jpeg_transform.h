#pragma once
// Turning and mirroring a JPEG file's picture without decoding it (the DCT blocks are moved,
// so nothing is lost), and the EXIF orientation tag that says how to turn it for showing.
#include <cstdint>
#include <optional>
#include <vector>

namespace zapic {

// A transform of the square's symmetry group, as the lossless transform names them.
enum class TJPEGTransform { None, FlipHorizontal, FlipVertical, Transpose, Transverse, Rotate90, Rotate180, Rotate270 };

// `quarterTurns` right turns (0..3) after a horizontal mirror when `mirrored`.
TJPEGTransform JPEGTransformOf(int quarterTurns, bool mirrored);

// The transform that shows pixels stored under EXIF orientation 1..8 upright (values out of
// range: none).
TJPEGTransform TransformOfOrientation(int orientation);

// `first` followed by `then`, as one transform.
TJPEGTransform ComposeTransforms(TJPEGTransform first, TJPEGTransform then);

// The picture in `jpeg` transformed; every marker (EXIF, ICC profile, comments) is kept and the
// EXIF orientation is set to 1. When the picture's width or height is not a whole number of
// blocks the edge blocks cannot move exactly: without `trim` the result is then empty, with it
// those edge pixels are cut off. Raises EInvalidGraphic for bytes that are not a JPEG.
std::optional<std::vector<uint8_t>> TransformJPEG(const std::vector<uint8_t>& jpeg, TJPEGTransform transform,
                                                  bool trim);

// Sets the orientation tag of the EXIF block in `jpeg` to 1 (top-left). False when there is
// no such tag.
bool ResetEXIFOrientation(std::vector<uint8_t>& jpeg);

} // namespace zapic
