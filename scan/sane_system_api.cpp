// The system's libsane, called as it is.
#include "scan/sane_api.h"

namespace zapic {

namespace {

class TSystemSaneApi final : public TSaneApi {
public:
    SANE_Status Init(SANE_Int* versionCode) override { return sane_init(versionCode, nullptr); }
    void Exit() override { sane_exit(); }
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool localOnly) override {
        return sane_get_devices(list, localOnly);
    }
    SANE_Status Open(SANE_String_Const name, SANE_Handle* handle) override { return sane_open(name, handle); }
    void Close(SANE_Handle handle) override { sane_close(handle); }
    const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle, SANE_Int option) override {
        return sane_get_option_descriptor(handle, option);
    }
    SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                              SANE_Int* info) override {
        return sane_control_option(handle, option, action, value, info);
    }
    SANE_Status GetParameters(SANE_Handle handle, SANE_Parameters* parameters) override {
        return sane_get_parameters(handle, parameters);
    }
    SANE_Status Start(SANE_Handle handle) override { return sane_start(handle); }
    SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) override {
        return sane_read(handle, data, maxLength, length);
    }
    void Cancel(SANE_Handle handle) override { sane_cancel(handle); }
    std::string StatusText(SANE_Status status) override {
        const char* text = sane_strstatus(status);
        return text ? text : "";
    }
};

} // namespace

std::unique_ptr<TSaneApi> CreateSystemSaneApi() { return std::make_unique<TSystemSaneApi>(); }

} // namespace zapic
