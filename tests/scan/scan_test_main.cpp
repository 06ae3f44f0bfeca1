// The scanner tests share one QApplication on the offscreen platform and see only SANE's
// `test` backend.
#include <QFile>
#include <QTemporaryDir>

#include "tests/mainwindow/widget_test_main.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sane/sane.h>

#include <string>

// SANE's `test` backend does not free the buffer of its reader thread. Its library is held open
// here, so that it stays mapped after SANE lets go of it and the leak report can name it; that
// one leak is then let pass, and every other one still fails the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

static void HoldTestBackend() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&sane_init), &info) || !info.dli_fname) return;
    std::string folder(info.dli_fname);
    folder.erase(folder.rfind('/') + 1);
    dlopen((folder + "sane/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
}
#endif

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    HoldTestBackend();
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SANE_CONFIG_DIR", ZAPIC_SANE_CONFIG);
    // The chosen source is kept in the settings store: keep it private.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    return zapic::test::RunWidgetTests(argc, argv);
}
