#pragma once
// Reads the pages of one acquisition from an open, configured SANE device: every frame of every
// page (until the feeder is empty when `feeder` is set), each page assembled into a packed DIB.
// Runs on a worker thread; ends the read loop as soon as `cancel` is set. It does not end the
// device's scan: the caller calls sane_cancel afterwards, as SANE asks after every acquisition.
#include <atomic>
#include <functional>
#include <string>

#include "scan/packed_dib.h"
#include "scan/sane_api.h"

namespace zapic {

struct TScanOutcome {
    enum TKind { Done, Cancelled, Failed } Kind = Done;
    std::string Reason; // for Failed: SANE's status text, or what was wrong with the image
    int Pages = 0;
};

struct TScanSink {
    // Page number (from 0) and the part of it read, 0..1, or -1 when the size is not known.
    std::function<void(int page, double fraction)> Progress;
    std::function<void(TPackedDib page)> Page;
};

TScanOutcome ReadScan(TSaneApi& api, SANE_Handle handle, bool feeder, const std::atomic<bool>& cancel,
                      const TScanSink& sink);

} // namespace zapic
