/*
 * Simulates the SANE library in memory so that scanning code can be tested without a device. A
 * test fills the public fields (devices, pages, statuses, failure points), and each call reads
 * them and counts itself. A scan is a cursor of page_, frame_ and offset_: Start moves to the next
 * frame or page, GetParameters describes that frame, and Read hands out its bytes. Cancel ends the
 * scan and wakes a Read held by HoldReads, so the cursor and the cancel flag are guarded by lock_.
 * Turning the preview option on swaps the page list for the single PreviewPage.
 */
#include "scan/sane_simulated_api.h"

#include <iterator>
#include <string>

#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>

namespace zapic {

namespace {
// The list ends with nullptr, as SANE string-list constraints must.
const SANE_String_Const kSources[] = {"Flatbed", "ADF", nullptr};
}

TSimulatedPage SimulatedPage(SANE_Frame format, int depth, int width, int height, uint8_t fill) {
    TSimulatedFrame frame;
    frame.Parameters.format = format;
    frame.Parameters.last_frame = SANE_TRUE;
    frame.Parameters.depth = depth;
    frame.Parameters.pixels_per_line = width;
    frame.Parameters.lines = height;
    const int channels = format == SANE_FRAME_RGB ? 3 : 1;
    // Bits are rounded up to whole bytes: width 10 at depth 1 in grey gives (10+7)/8 = 2 bytes,
    // and RGB at depth 8 gives (240+7)/8 = 30.
    frame.Parameters.bytes_per_line = (width * channels * depth + 7) / 8;
    // The product is taken in size_t so that a large page cannot overflow int.
    frame.Data.assign(size_t(frame.Parameters.bytes_per_line) * size_t(height), fill);
    return TSimulatedPage{{std::move(frame)}};
}

SANE_Status TSimulatedSaneApi::Init(SANE_Int* versionCode) {
    if (InitStatus == SANE_STATUS_GOOD) ++Inits; // a library that did not start needs no exit
    // Minor and build are zero, and the major comes from VersionMajor, so a test can present an
    // incompatible library.
    if (versionCode) *versionCode = SANE_VERSION_CODE(VersionMajor, 0, 0);
    return InitStatus;
}

void TSimulatedSaneApi::Exit() { ++Exits; }

SANE_Status TSimulatedSaneApi::GetDevices(const SANE_Device*** list, SANE_Bool) {
    // The records point into the strings held in Devices, so the returned list stays valid only
    // until the next call or a change to Devices.
    deviceRecords_.clear();
    for (const Device& d : Devices)
        deviceRecords_.push_back({d.Name.c_str(), d.Vendor.c_str(), d.Model.c_str(), d.Type.c_str()});
    deviceList_.clear();
    // Addresses are taken only after deviceRecords_ is complete, so a later push_back cannot move
    // them.
    for (const SANE_Device& d : deviceRecords_) deviceList_.push_back(&d);
    // The null entry ends the list, as SANE callers expect.
    deviceList_.push_back(nullptr);
    *list = deviceList_.data();
    return SANE_STATUS_GOOD;
}

SANE_Status TSimulatedSaneApi::Open(SANE_String_Const name, SANE_Handle* handle) {
    // The name is recorded even when the open fails; a null name becomes empty.
    OpenedName = name ? name : "";
    if (OpenStatus != SANE_STATUS_GOOD) return OpenStatus;
    // Any name opens the device once at least one device is set up.
    if (Devices.empty()) return SANE_STATUS_INVAL;
    ++Opens;
    *handle = &handle_;
    // The first Start after an open begins at page 0 again.
    scanning_ = false;
    return SANE_STATUS_GOOD;
}

void TSimulatedSaneApi::Close(SANE_Handle) { ++Closes; }

const SANE_Option_Descriptor* TSimulatedSaneApi::GetOptionDescriptor(SANE_Handle, SANE_Int option) {
    countOption_ = SANE_Option_Descriptor{};
    countOption_.name = SANE_NAME_NUM_OPTIONS;
    countOption_.title = "";
    countOption_.desc = "";
    countOption_.type = SANE_TYPE_INT;
    countOption_.size = sizeof(SANE_Word);
    countOption_.cap = SANE_CAP_SOFT_DETECT;
    sourceOption_ = SANE_Option_Descriptor{};
    sourceOption_.name = SANE_NAME_SCAN_SOURCE;
    sourceOption_.title = "Scan source";
    sourceOption_.desc = "";
    sourceOption_.type = SANE_TYPE_STRING;
    sourceOption_.size = 16;
    sourceOption_.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    sourceOption_.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    sourceOption_.constraint.string_list = kSources;
    previewOption_ = SANE_Option_Descriptor{};
    previewOption_.name = SANE_NAME_PREVIEW;
    previewOption_.title = "Preview";
    previewOption_.desc = "";
    previewOption_.type = SANE_TYPE_BOOL;
    previewOption_.size = sizeof(SANE_Bool);
    previewOption_.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    // Option 1 exists only with more than one page and option 2 only with OfferPreview; any other
    // option number gets null.
    if (option == 0) return &countOption_;
    if (option == 1 && Pages.size() > 1) return &sourceOption_;
    if (option == 2 && OfferPreview) return &previewOption_;
    return nullptr;
}

SANE_Status TSimulatedSaneApi::ControlOption(SANE_Handle, SANE_Int option, SANE_Action action, void* value,
                                             SANE_Int* info) {
    // No reload flags are ever reported.
    if (info) *info = 0;
    if (option == 0 && action == SANE_ACTION_GET_VALUE) {
        *static_cast<SANE_Word*>(value) = 3;
        return SANE_STATUS_GOOD;
    }
    if (option == 2 && OfferPreview) {
        if (action == SANE_ACTION_GET_VALUE) *static_cast<SANE_Bool*>(value) = preview_;
        // The value is read by PageCount and PageAt, so it takes effect on the following Start.
        if (action == SANE_ACTION_SET_VALUE) preview_ = *static_cast<SANE_Bool*>(value);
        return SANE_STATUS_GOOD;
    }
    if (option == 1 && Pages.size() > 1) {
        // Reading always gives "ADF", and a set is accepted but changes nothing.
        if (action == SANE_ACTION_GET_VALUE) std::strcpy(static_cast<char*>(value), "ADF");
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_INVAL;
}

// In preview the device has exactly one page, PreviewPage.
size_t TSimulatedSaneApi::PageCount() const { return preview_ ? 1 : Pages.size(); }

// The index is ignored in preview.
const TSimulatedPage& TSimulatedSaneApi::PageAt(size_t index) const { return preview_ ? PreviewPage : Pages[index]; }

SANE_Status TSimulatedSaneApi::GetParameters(SANE_Handle, SANE_Parameters* parameters) {
    std::lock_guard guard(lock_);
    *parameters = {};
    if (PageCount() == 0) return SANE_STATUS_GOOD;
    // The page is clamped to the last one, so after the start that answered NO_DOCS the parameters
    // still describe the last page; frame_ of -1 before any start reads as frame 0.
    const size_t page = std::min(size_t(page_), PageCount() - 1);
    const int frame = std::max(frame_, 0);
    if (size_t(frame) < PageAt(page).Frames.size()) *parameters = PageAt(page).Frames[size_t(frame)].Parameters;
    return SANE_STATUS_GOOD;
}

SANE_Status TSimulatedSaneApi::Start(SANE_Handle) {
    std::lock_guard guard(lock_);
    ++Starts;
    // Only the first start after an open or a cancel resets the cursor; later starts continue the
    // same scan.
    if (!scanning_) {
        page_ = 0;
        frame_ = -1;
        scanning_ = true;
        cancelRequested_ = false;
    }
    // A page with three frames answers its first three starts with frames 0, 1 and 2, and the
    // fourth start moves to the next page's frame 0.
    if (frame_ >= 0 && size_t(page_) < PageCount() && size_t(frame_) + 1 < PageAt(size_t(page_)).Frames.size()) {
        ++frame_;
    } else {
        if (frame_ >= 0) ++page_;
        frame_ = 0;
    }
    offset_ = 0;
    // An entry is also recorded for the start that goes past the last page and answers NO_DOCS.
    if (frame_ == 0) PreviewAtStart.push_back(preview_ != SANE_FALSE);
    // scanning_ stays true here, so each further start moves page_ one step further past the end.
    if (size_t(page_) >= PageCount()) return SANE_STATUS_NO_DOCS;
    // StartStatus is applied only to the first page's first frame.
    if (page_ == 0 && frame_ == 0 && StartStatus != SANE_STATUS_GOOD) return StartStatus;
    return SANE_STATUS_GOOD;
}

SANE_Status TSimulatedSaneApi::Read(SANE_Handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    std::unique_lock guard(lock_);
    *length = 0;
    if (HoldReads) {
        Waiting = true;
        // The wait releases lock_, so Cancel can take the lock, set the flag and notify.
        cancelled_.wait(guard, [&] { return cancelRequested_; });
        Waiting = false;
    }
    // The flag is cleared only when Start begins a new scan, so every read after a cancel answers
    // CANCELLED.
    if (cancelRequested_) return SANE_STATUS_CANCELLED;
    if (size_t(page_) >= PageCount() || size_t(frame_) >= PageAt(size_t(page_)).Frames.size()) return SANE_STATUS_EOF;
    const std::vector<uint8_t>& bytes = PageAt(size_t(page_)).Frames[size_t(frame_)].Data;
    size_t end = bytes.size();
    // With ReadFailAfter 100 and reads of 64 bytes, the first frame yields 64 bytes, then 36, then
    // ReadFailure.
    if (ReadFailAfter >= 0 && page_ == 0 && frame_ == 0) {
        if (offset_ >= size_t(ReadFailAfter)) return ReadFailure;
        end = std::min(end, size_t(ReadFailAfter));
    }
    if (offset_ >= end) return SANE_STATUS_EOF;
    // A negative maxLength is treated as zero, and the read returns GOOD with no bytes.
    const size_t n = std::min(end - offset_, size_t(std::max(maxLength, 0)));
    std::memcpy(data, bytes.data() + offset_, n);
    offset_ += n;
    *length = SANE_Int(n);
    return SANE_STATUS_GOOD;
}

void TSimulatedSaneApi::Cancel(SANE_Handle) {
    std::lock_guard guard(lock_);
    ++Cancels;
    cancelRequested_ = true;
    scanning_ = false;
    // notify_all wakes any Read held by HoldReads, which then answers CANCELLED.
    cancelled_.notify_all();
}

std::string TSimulatedSaneApi::StatusText(SANE_Status status) {
    // libsane's own texts, so that the simulated library needs none of it.
    static const char* const texts[] = {
        "Success",          "Operation not supported",  "Operation was cancelled",
        "Device busy",      "Invalid argument",         "End of file reached",
        "Document feeder jammed", "Document feeder out of documents", "Scanner cover is open",
        "Error during device I/O", "Out of memory",     "Access to resource has been denied",
    };
    // A status beyond the table, or a negative one turned into a huge index, gets the "Unknown"
    // text with its number.
    const auto index = size_t(status);
    return index < std::size(texts) ? texts[index] : "Unknown SANE status code " + std::to_string(int(status));
}

} // namespace zapic
