/*
 * Reads one UI text from a language library that is loaded with dlopen for each call and unloaded
 * again. The library's start number plus the text number gives the id of the text asked for.
 */
#include "ui/lang_text.h"

#include <dlfcn.h>

#include <QFile>
#include <QLoggingCategory>

#include <cstdint>

Q_LOGGING_CATEGORY(lcLang, "zapic.lang")

namespace zapic {

namespace {
using GetLangResStartFn = int32_t (*)();
using LoadStringFn = int32_t (*)(uint32_t, char*, int32_t);

class LibraryHandle {
public:
    // RTLD_NOW resolves the library's symbols when it loads, so a broken library fails here rather
    // than partway through a call.
    explicit LibraryHandle(const QByteArray& path) : handle_(dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LibraryHandle() {
        // The destructor unloads the library on every return path, including when an export is
        // missing.
        if (handle_) dlclose(handle_);
    }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }
    void* symbol(const char* name) const { return dlsym(handle_, name); }

private:
    void* handle_;
};
} // namespace

QString LoadLangText(const QString& folder, int number) {
    if (number < 0) return {};
    LibraryHandle library(QFile::encodeName(folder + QLatin1String(kLangLibraryName)));
    if (!library) {
        qCWarning(lcLang) << "language library not loaded:" << dlerror();
        return {};
    }
    auto start = reinterpret_cast<GetLangResStartFn>(library.symbol("GetLangResStart"));
    auto load = reinterpret_cast<LoadStringFn>(library.symbol("LangResLoadString"));
    if (!start || !load) {
        qCWarning(lcLang) << "language library lacks its exports";
        return {};
    }
    // The buffer starts zeroed, so a text the library does not fill reads as empty.
    char buffer[256] = {};
    // The id is summed in 64 bits, so a large start plus a large number cannot overflow before the
    // range check.
    int64_t id = int64_t(start()) + number;
    if (id < 0 || id > int64_t(UINT32_MAX)) return {};
    load(uint32_t(id), buffer, int32_t(sizeof buffer));
    // The last byte is forced to a terminator in case the library filled the whole buffer without
    // one.
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromUtf8(buffer);
}

} // namespace zapic
