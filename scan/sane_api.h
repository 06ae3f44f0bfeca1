#pragma once
// The SANE calls the scanner kit makes, behind an interface: the system's libsane in the
// program, a simulated library in tests of what real devices rarely do (refusing to start,
// failing halfway, feeding several pages).
#include <sane/sane.h>

#include <memory>
#include <string>

namespace zapic {

class TSaneApi {
public:
    virtual ~TSaneApi() = default;
    virtual SANE_Status Init(SANE_Int* versionCode) = 0;
    virtual void Exit() = 0;
    virtual SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool localOnly) = 0;
    virtual SANE_Status Open(SANE_String_Const name, SANE_Handle* handle) = 0;
    virtual void Close(SANE_Handle handle) = 0;
    virtual const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle, SANE_Int option) = 0;
    virtual SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                      SANE_Int* info) = 0;
    virtual SANE_Status GetParameters(SANE_Handle handle, SANE_Parameters* parameters) = 0;
    virtual SANE_Status Start(SANE_Handle handle) = 0;
    virtual SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) = 0;
    // May be called from another thread while Read runs, as SANE allows.
    virtual void Cancel(SANE_Handle handle) = 0;
    virtual std::string StatusText(SANE_Status status) = 0;
};

// The system's libsane, loaded at run time; empty when it is not installed (or lacks a call).
std::unique_ptr<TSaneApi> CreateSystemSaneApi(const char* library = "libsane.so.1");

} // namespace zapic
