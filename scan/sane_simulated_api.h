#pragma once
// A SANE library in memory, for tests: devices, pages and failures are set up in advance, and
// the calls that pair up (init and exit, open and close, start and cancel) are counted.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "scan/sane_api.h"

namespace zapic {

struct TSimulatedFrame {
    SANE_Parameters Parameters{};
    std::vector<uint8_t> Data;
};

struct TSimulatedPage {
    std::vector<TSimulatedFrame> Frames;
};

// A one-frame page of w x h pixels of the format and depth, every byte `fill`.
TSimulatedPage SimulatedPage(SANE_Frame format, int depth, int width, int height, uint8_t fill);

class TSimulatedSaneApi final : public TSaneApi {
public:
    struct Device {
        std::string Name, Vendor, Model, Type;
    };

    // --- set up by the test
    SANE_Status InitStatus = SANE_STATUS_GOOD;
    int VersionMajor = SANE_CURRENT_MAJOR;
    std::vector<Device> Devices;
    SANE_Status OpenStatus = SANE_STATUS_GOOD;
    // The pages the device has; with more than one it offers a feeder ("source" = "ADF") and
    // sane_start after the last answers SANE_STATUS_NO_DOCS.
    std::vector<TSimulatedPage> Pages;
    SANE_Status StartStatus = SANE_STATUS_GOOD; // for the first page
    // After this many bytes of the first frame, Read answers ReadFailure (when set).
    int ReadFailAfter = -1;
    SANE_Status ReadFailure = SANE_STATUS_IO_ERROR;
    // Read waits for a cancel before the first byte, like a device warming up.
    bool HoldReads = false;
    // The device has a "preview" option; a scan started with it on delivers PreviewPage.
    bool OfferPreview = false;
    TSimulatedPage PreviewPage;

    // --- recorded
    // Inits counts the successful ones.
    std::atomic<int> Inits{0}, Exits{0}, Opens{0}, Closes{0}, Starts{0}, Cancels{0};
    std::string OpenedName;
    // Whether each start of a page was a preview.
    std::vector<bool> PreviewAtStart;
    // Set while Read waits in HoldReads.
    std::atomic<bool> Waiting{false};

    SANE_Status Init(SANE_Int* versionCode) override;
    void Exit() override;
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool localOnly) override;
    SANE_Status Open(SANE_String_Const name, SANE_Handle* handle) override;
    void Close(SANE_Handle handle) override;
    const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle, SANE_Int option) override;
    SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                              SANE_Int* info) override;
    SANE_Status GetParameters(SANE_Handle handle, SANE_Parameters* parameters) override;
    SANE_Status Start(SANE_Handle handle) override;
    SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) override;
    void Cancel(SANE_Handle handle) override;
    std::string StatusText(SANE_Status status) override;

private:
    std::vector<SANE_Device> deviceRecords_;
    std::vector<const SANE_Device*> deviceList_;
    SANE_Option_Descriptor countOption_{};
    SANE_Option_Descriptor sourceOption_{};
    SANE_Option_Descriptor previewOption_{};
    SANE_Bool preview_ = SANE_FALSE;
    const TSimulatedPage& PageAt(size_t index) const;
    size_t PageCount() const;
    int handle_ = 0;
    int page_ = 0, frame_ = -1;
    size_t offset_ = 0;
    bool scanning_ = false;
    std::mutex lock_;
    std::condition_variable cancelled_;
    bool cancelRequested_ = false;
};

} // namespace zapic
