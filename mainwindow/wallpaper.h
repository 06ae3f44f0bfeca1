#pragma once
// Making a picture file the desktop wallpaper on the running Linux desktop. Each desktop keeps
// the wallpaper in its own settings, reached through its own tool: GSettings for the GNOME
// family, Cinnamon and MATE, Plasma's D-Bus scripting interface, xfconf for Xfce, and a common
// X11 setter elsewhere. Every tool is started with an argument vector through a runner, which
// tests replace to see the calls. No toolkit is involved.
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace zapic {

// Any step of setting the wallpaper that failed; the message says which and why.
class EWallpaperError : public Exception { using Exception::Exception; };

struct TProcessResult {
    bool Started = false;
    int ExitCode = -1; // -1 when the program did not end by itself
    std::string Output;
    std::string Errors;
    bool Succeeded() const { return Started && ExitCode == 0; }
};

class TProcessRunner {
public:
    virtual ~TProcessRunner() = default;
    // Full path of the program of that name on PATH; empty when there is none.
    virtual std::string FindProgram(const std::string& name) = 0;
    // Starts argv[0] (a full path) with the other elements as its arguments, waits for it and
    // gives back its exit status and what it wrote.
    virtual TProcessResult Run(const std::vector<std::string>& argv) = 0;
};

// Runs programs with posix_spawn, input from /dev/null, in the program's own environment. A
// program that has not ended after the time-out is killed.
class TSystemProcessRunner : public TProcessRunner {
public:
    explicit TSystemProcessRunner(int timeoutMs = 20000) : timeoutMs_(timeoutMs) {}
    std::string FindProgram(const std::string& name) override;
    TProcessResult Run(const std::vector<std::string>& argv) override;

private:
    int timeoutMs_;
};

// What the setter needs to know of the session; FromProcess() reads the environment.
struct TDesktopEnvironment {
    std::string CurrentDesktop; // XDG_CURRENT_DESKTOP, e.g. "ubuntu:GNOME"
    std::string SessionType;    // XDG_SESSION_TYPE: "x11", "wayland", ...
    std::string Display;        // DISPLAY
    std::string DataHome;       // XDG_DATA_HOME
    std::string Home;           // HOME
    static TDesktopEnvironment FromProcess();
};

enum class TDesktopKind { GNOME, Cinnamon, MATE, KDE, Xfce, Other };

// The first entry of the colon-separated XDG_CURRENT_DESKTOP list that names a known desktop.
TDesktopKind DetectDesktop(const std::string& currentDesktop);

// "$XDG_DATA_HOME/Holmvarde/" (or "~/.local/share/Holmvarde/"), created when missing.
std::string WallpaperFolder(const TDesktopEnvironment& environment);

// "file://" and the absolute path with every byte outside [A-Za-z0-9-._~/] percent-encoded.
std::string FileUri(const std::string& absolutePath);
// A string in GVariant text form, as `gsettings set` reads a value.
std::string GVariantStringLiteral(const std::string& utf8);
// The Plasma script that puts the image at uri on every desktop.
std::string PlasmaWallpaperScript(const std::string& uri);

// Tells the running desktop to show the picture file at absolutePath as its wallpaper. Raises
// EWallpaperError when the desktop could not be told, so that success means it was set.
void ApplyWallpaper(const std::string& absolutePath, const TDesktopEnvironment& environment,
                    TProcessRunner& runner);

} // namespace zapic
