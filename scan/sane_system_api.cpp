// The system's libsane, loaded when the scanner is first used: the viewer starts and runs
// without SANE installed, and only the scanner commands report it missing.
#include "scan/sane_api.h"

#include <dlfcn.h>

namespace zapic {

namespace {

// Forwards each call to the function of the same name found in the loaded libsane.
class TSystemSaneApi final : public TSaneApi {
public:
    explicit TSystemSaneApi(void* library) : library_(library) {}
    // libsane stays loaded: its backends may keep threads and handlers of their own.

    bool Bind() {
        // The && chain stops at the first symbol that cannot be found and reports false; pointers
        // bound before it remain set, but CreateSystemSaneApi then discards the object.
        return bind(init_, "sane_init") && bind(exit_, "sane_exit") && bind(getDevices_, "sane_get_devices") &&
               bind(open_, "sane_open") && bind(close_, "sane_close") &&
               bind(getOptionDescriptor_, "sane_get_option_descriptor") &&
               bind(controlOption_, "sane_control_option") && bind(getParameters_, "sane_get_parameters") &&
               bind(start_, "sane_start") && bind(read_, "sane_read") && bind(cancel_, "sane_cancel") &&
               bind(strstatus_, "sane_strstatus");
    }

    // The second argument of sane_init, the authorization callback, is passed as null.
    SANE_Status Init(SANE_Int* versionCode) override { return init_(versionCode, nullptr); }
    void Exit() override { exit_(); }
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool localOnly) override {
        return getDevices_(list, localOnly);
    }
    SANE_Status Open(SANE_String_Const name, SANE_Handle* handle) override { return open_(name, handle); }
    void Close(SANE_Handle handle) override { close_(handle); }
    const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle, SANE_Int option) override {
        return getOptionDescriptor_(handle, option);
    }
    SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                              SANE_Int* info) override {
        return controlOption_(handle, option, action, value, info);
    }
    SANE_Status GetParameters(SANE_Handle handle, SANE_Parameters* parameters) override {
        return getParameters_(handle, parameters);
    }
    SANE_Status Start(SANE_Handle handle) override { return start_(handle); }
    SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) override {
        return read_(handle, data, maxLength, length);
    }
    void Cancel(SANE_Handle handle) override { cancel_(handle); }
    std::string StatusText(SANE_Status status) override {
        const char* text = strstatus_(status);
        // A null text from sane_strstatus becomes an empty string, because a std::string cannot be
        // built from null.
        return text ? text : "";
    }

private:
    // F is deduced from the member's pointer type, so each symbol is cast to the prototype taken
    // from the SANE header through decltype.
    template <typename F>
    bool bind(F*& function, const char* name) {
        function = reinterpret_cast<F*>(dlsym(library_, name));
        return function != nullptr;
    }

    void* library_;
    decltype(&sane_init) init_ = nullptr;
    decltype(&sane_exit) exit_ = nullptr;
    decltype(&sane_get_devices) getDevices_ = nullptr;
    decltype(&sane_open) open_ = nullptr;
    decltype(&sane_close) close_ = nullptr;
    decltype(&sane_get_option_descriptor) getOptionDescriptor_ = nullptr;
    decltype(&sane_control_option) controlOption_ = nullptr;
    decltype(&sane_get_parameters) getParameters_ = nullptr;
    decltype(&sane_start) start_ = nullptr;
    decltype(&sane_read) read_ = nullptr;
    decltype(&sane_cancel) cancel_ = nullptr;
    decltype(&sane_strstatus) strstatus_ = nullptr;
};

} // namespace

std::unique_ptr<TSaneApi> CreateSystemSaneApi(const char* library) {
    // RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here and not at
    // the first call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto api = std::make_unique<TSystemSaneApi>(handle);
    // All twelve functions must be found, or no API is returned.
    if (!api->Bind()) {
        // A library that could not be bound is unloaded again, since nothing will use it.
        dlclose(handle);
        return nullptr;
    }
    return api;
}

} // namespace zapic
