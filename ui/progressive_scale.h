#pragma once
// Scales a bitmap for display while it is still being decoded: a thread of its own renders
// each target row as soon as the source rows under it are final, so on a machine with a core
// to spare the scaled picture is ready about when the decode ends.
#include <QImage>
#include <QSize>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ui/bitmap_scaler.h"

namespace zapic {

class TBitmap;

class TProgressiveScale {
public:
    // `source` is filled from the top by the caller; it must outlive this object.
    TProgressiveScale(const TBitmap& source, QSize destSize);
    // Stops the rendering when the source was never finished (a failed decode).
    ~TProgressiveScale();
    TProgressiveScale(const TProgressiveScale&) = delete;
    TProgressiveScale& operator=(const TProgressiveScale&) = delete;

    // The source's first `rows` rows are final. The first call starts the rendering, so by then
    // the source must have its final size and format.
    void RowsReady(int rows);
    // Waits for the rendering of the whole source: an image of destSize, or a null image when
    // there is nothing to render.
    QImage Finish();

private:
    void Render(int targetRows);
    void Stop();

    const TBitmap& source_;
    const QSize destSize_;
    TBitmapScaler scaler_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable rowsArrived_;
    int readyRows_ = 0;
    bool started_ = false;
    bool cancelled_ = false;
};

} // namespace zapic
