#pragma once
// The last steps of every picture decode: the pixels are converted to sRGB and turned upright,
// so that what a decoder hands on is what the windows show and what a saved copy holds.
#include <functional>
#include <memory>

namespace zapic {

class TBitmap;
class TColorConverter;

using TRowsDone = std::function<void(int rows)>;

struct TDecodeFinish {
    int orientation = 1;                            // EXIF value 1..8
    std::shared_ptr<const TColorConverter> colors;  // none: sRGB already
};

// Applies both steps to a whole bitmap.
void FinishDecode(TBitmap& bitmap, const TDecodeFinish& finish);

// For decoders that report rows as they go: `decode` fills a bitmap at the stored orientation,
// calling its rows callback with the number of rows from the top that are final. Rows are
// converted as they come; when the picture must be turned, it is decoded aside and `rowsDone`
// hears of all rows at once, at the end.
void DecodeFinished(TBitmap& target, const TDecodeFinish& finish, const TRowsDone& rowsDone,
                    const std::function<void(TBitmap&, const TRowsDone&)>& decode);

} // namespace zapic
