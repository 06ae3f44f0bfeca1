#pragma once
// A shared library opened by its SONAME when a picture first needs it, so that starting the
// program does not pay for libraries (and their own dependencies) most pictures never use.
// Opened once per process, from whichever thread asks first, and never closed: the libraries
// register types and threads of their own that must outlive every picture.
#include <atomic>
#include <mutex>
#include <string>

namespace zapic {

class TSharedLibrary {
public:
    // `formatName` names the pictures that need the library ("AVIF"): a failure to open it is
    // reported as a format this program knows but cannot show, with the library's name.
    TSharedLibrary(std::string soname, std::string formatName);
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // The dlopen handle, the library opened on the first call. Raises EUnsupportedGraphicFormat
    // when it cannot be opened; a failure is kept and raised again without a second try.
    void* Handle();
    // The address of a function of the library or of the libraries it depends on. Raises
    // EUnsupportedGraphicFormat when the library cannot be opened or lacks the name.
    void* Symbol(const char* name);
    template <class Function> Function Get(const char* name) { return reinterpret_cast<Function>(Symbol(name)); }

    const std::string& Soname() const { return soname_; }

private:
    [[noreturn]] void Fail(const std::string& why) const;

    const std::string soname_;
    const std::string formatName_;
    std::atomic<void*> handle_{nullptr};
    std::mutex mutex_;
    std::string error_; // the first failure to open, under mutex_
};

} // namespace zapic

// Defines `const Table& Accessor()` for a table of function pointers whose members `List` names
// (an X-macro): the library opened and every function resolved on the first call, from any
// thread.
#define ZAPIC_RESOLVE_FROM_LIBRARY(name) f.name = library.Get<decltype(f.name)>(#name);
#define ZAPIC_DEFINE_LIBRARY_TABLE(Table, Accessor, List, Soname, FormatName) \
    const Table& Accessor() { \
        static ::zapic::TSharedLibrary library(Soname, FormatName); \
        static const Table functions = [] { \
            Table f; \
            List(ZAPIC_RESOLVE_FROM_LIBRARY) \
            return f; \
        }(); \
        return functions; \
    }
