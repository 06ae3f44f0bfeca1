/*
 * Runs one SANE acquisition and turns its bytes into pages. For each page it calls Start, then for
 * each frame it calls GetParameters and Reads 64 KiB chunks into one TDibAssembler until end of
 * file. It calls Start again for the next frame until the device marks the last frame or the
 * assembler reports the page complete, then passes the page to the sink. With `feeder` set, pages
 * continue until the device reports no documents after at least one page. The cancel flag is
 * checked after every device call, and any exception ends the scan as Failed, or as Cancelled when
 * the flag is set.
 */
#include "scan/scan_reader.h"

#include <exception>
#include <vector>

#include "scan/dib_assembler.h"

namespace zapic {

namespace {
// The largest read asked of the device, so any reported length above it is treated as an I/O
// error.
constexpr SANE_Int kReadChunk = 64 * 1024;

TScanOutcome Failure(TSaneApi& api, SANE_Status status, int pages) {
    return {TScanOutcome::Failed, api.StatusText(status), pages};
}
} // namespace

TScanOutcome ReadScan(TSaneApi& api, SANE_Handle handle, bool feeder, const std::atomic<bool>& cancel,
                      const TScanSink& sink) {
    std::vector<uint8_t> buffer(kReadChunk);
    TDibAssembler assembler;
    int pages = 0;
    // Starts at -2 so the first report always fires, even when the size is unknown and percent is
    // -1.
    int lastPercent = -2, lastPage = -1;
    // After a cancel the device may answer anything (end of data, even a fresh start): the
    // flag decides, whatever the status.
    auto cancelled = [&](SANE_Status status) { return cancel || status == SANE_STATUS_CANCELLED; };
    try {
        for (;;) {
            if (cancel) return {TScanOutcome::Cancelled, {}, pages};
            SANE_Status status = api.Start(handle);
            if (cancelled(status)) return {TScanOutcome::Cancelled, {}, pages};
            // "No documents" ends a feeder run cleanly only after a page was read; on the first
            // page it falls through to Failure.
            if (status == SANE_STATUS_NO_DOCS && pages > 0) return {TScanOutcome::Done, {}, pages};
            if (status != SANE_STATUS_GOOD) return Failure(api, status, pages);
            for (;;) {
                SANE_Parameters parameters{};
                status = api.GetParameters(handle, &parameters);
                if (cancelled(status)) return {TScanOutcome::Cancelled, {}, pages};
                if (status != SANE_STATUS_GOOD) return Failure(api, status, pages);
                assembler.BeginFrame(parameters);
                for (;;) {
                    SANE_Int length = 0;
                    status = api.Read(handle, buffer.data(), kReadChunk, &length);
                    if (cancelled(status)) return {TScanOutcome::Cancelled, {}, pages};
                    if (status == SANE_STATUS_EOF) break;
                    if (status != SANE_STATUS_GOOD) return Failure(api, status, pages);
                    // Keeps a length that does not fit the buffer from reaching the assembler.
                    if (length < 0 || length > kReadChunk) return Failure(api, SANE_STATUS_IO_ERROR, pages);
                    assembler.Add(buffer.data(), size_t(length));
                    // Reported per whole percent: a device that sends a few bytes per read
                    // would otherwise flood the dialog.
                    const double fraction = assembler.Progress();
                    // For example, 0.437 gives 43, so later reads up to 0.4399 send no report; a
                    // new page always reports.
                    const int percent = fraction < 0 ? -1 : int(fraction * 100);
                    if (sink.Progress && (percent != lastPercent || pages != lastPage)) {
                        sink.Progress(pages, fraction);
                        lastPercent = percent;
                        lastPage = pages;
                    }
                }
                assembler.EndFrame();
                // A single-pass colour or grey frame ends the page here.
                if (parameters.last_frame || assembler.PageComplete()) break;
                // The next colour of a three-pass scan.
                status = api.Start(handle);
                if (cancelled(status)) return {TScanOutcome::Cancelled, {}, pages};
                if (status != SANE_STATUS_GOOD) return Failure(api, status, pages);
            }
            if (sink.Page) sink.Page(assembler.TakePage());
            ++pages;
            // Without a feeder exactly one page is read.
            if (!feeder) return {TScanOutcome::Done, {}, pages};
        }
    } catch (const std::exception& error) {
        // A driver that throws after a cancel is still reported as cancelled.
        if (cancel) return {TScanOutcome::Cancelled, {}, pages};
        return {TScanOutcome::Failed, error.what(), pages};
    }
}

} // namespace zapic
