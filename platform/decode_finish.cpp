/*
 * Applies the colour conversion and orientation that a decoded picture needs once its rows are in.
 */
#include "platform/decode_finish.h"

#include "platform/bitmap.h"
#include "platform/color_profile.h"
#include "platform/orientation.h"

namespace zapic {

void FinishDecode(TBitmap& bitmap, const TDecodeFinish& finish) {
    if (finish.colors) finish.colors->Convert(bitmap);
    ApplyOrientation(bitmap, finish.orientation);
}

void DecodeFinished(TBitmap& target, const TDecodeFinish& finish, const TRowsDone& rowsDone,
                    const std::function<void(TBitmap&, const TRowsDone&)>& decode) {
    // Without an orientation turn, rows are converted as they arrive, so progress shows finished
    // colours. With one, the picture is decoded whole into a separate bitmap, finished, moved into
    // the target, and reported once at full height.
    const bool turn = finish.orientation >= 2 && finish.orientation <= 8;
    if (!turn) {
        if (!finish.colors) {
            decode(target, rowsDone);
            return;
        }
        int converted = 0;
        decode(target, [&](int rows) {
            if (rows > converted) finish.colors->ConvertRows(target, converted, rows - converted);
            converted = std::max(converted, rows);
            if (rowsDone) rowsDone(rows);
        });
        // Rows that were never reported, or all rows for a decoder that reports none, are
        // converted here.
        if (converted < target.Height()) finish.colors->ConvertRows(target, converted, target.Height() - converted);
        return;
    }
    TBitmap stored;
    decode(stored, {});
    FinishDecode(stored, finish);
    target = std::move(stored);
    if (rowsDone) rowsDone(target.Height());
}

} // namespace zapic
