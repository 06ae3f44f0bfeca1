/*
 * Lets a worker thread scale rows of a bitmap while the caller is still filling it. RowsReady
 * records how many source rows are final and starts the worker on its first call. Render waits
 * until the next target row's source rows are in. Finish marks all rows ready and joins, and Stop
 * cancels and joins on destruction.
 */
#include "ui/progressive_scale.h"

#include <QRect>

#include "platform/bitmap.h"

namespace zapic {

TProgressiveScale::TProgressiveScale(const TBitmap& source, QSize destSize) : source_(source), destSize_(destSize) {}

TProgressiveScale::~TProgressiveScale() { Stop(); }

void TProgressiveScale::Stop() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    rowsArrived_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void TProgressiveScale::RowsReady(int rows) {
    if (!started_) {
        started_ = true;
        // Prepare reads the source's size now; a zero row count starts no thread, so Finish joins
        // nothing.
        const int targetRows = scaler_.Prepare(source_, destSize_, QRect(QPoint(0, 0), destSize_), 1);
        if (targetRows > 0) worker_ = std::thread([this, targetRows] { Render(targetRows); });
    }
    {
        std::lock_guard lock(mutex_);
        // A smaller count never lowers readyRows_, so repeated or late calls are harmless.
        readyRows_ = std::max(readyRows_, rows);
    }
    rowsArrived_.notify_one();
}

void TProgressiveScale::Render(int targetRows) {
    int row = 0;
    while (row < targetRows) {
        int ready;
        {
            std::unique_lock lock(mutex_);
            rowsArrived_.wait(lock, [&] { return cancelled_ || readyRows_ >= scaler_.SourceRowsFor(row); });
            if (cancelled_) return;
            ready = readyRows_;
        }
        // Every target row whose source rows are in, in one go.
        int end = row + 1;
        while (end < targetRows && scaler_.SourceRowsFor(end) <= ready) ++end;
        scaler_.RenderRows(source_, row, end, 0);
        row = end;
    }
}

QImage TProgressiveScale::Finish() {
    RowsReady(source_.Height());
    if (worker_.joinable()) worker_.join();
    // A scaler of its own sized its buffer to destSize exactly (or left it null).
    return scaler_.Result();
}

} // namespace zapic
