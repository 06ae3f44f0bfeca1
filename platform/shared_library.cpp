#include "platform/shared_library.h"

#include <dlfcn.h>

#include "platform/exceptions.h"

namespace zapic {

TSharedLibrary::TSharedLibrary(std::string soname, std::string formatName)
    : soname_(std::move(soname)), formatName_(std::move(formatName)) {}

void TSharedLibrary::Fail(const std::string& why) const {
    throw EUnsupportedGraphicFormat(formatName_, formatName_ + " pictures cannot be shown: " + why);
}

void* TSharedLibrary::Handle() {
    if (void* handle = handle_.load(std::memory_order_acquire)) return handle;
    std::lock_guard<std::mutex> lock(mutex_);
    if (void* handle = handle_.load(std::memory_order_relaxed)) return handle;
    if (error_.empty()) {
        // RTLD_LOCAL: the library's names stay out of the process's global scope, so it cannot
        // change what any other library's calls resolve to.
        if (void* handle = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            handle_.store(handle, std::memory_order_release);
            return handle;
        }
        const char* why = dlerror();
        error_ = soname_ + " cannot be loaded (" + (why ? why : "unknown reason") + ")";
    }
    Fail(error_);
}

void* TSharedLibrary::Symbol(const char* name) {
    void* handle = Handle();
    // dlsym searches the library and then the libraries it was linked against, in load order.
    dlerror();
    void* address = dlsym(handle, name);
    if (!address) Fail(soname_ + " has no function " + name);
    return address;
}

} // namespace zapic
