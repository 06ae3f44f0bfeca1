/*
 * Sets the desktop wallpaper by running the desktop's own settings tools as child processes.
 * TSystemProcessRunner finds programs on PATH and runs them with input closed, output captured and
 * a time limit; TDesktopEnvironment takes the session variables, DetectDesktop picks a desktop
 * family, and ApplyWallpaper hands the path to that family's setter. Setters work through
 * TDesktopTools, which turns a missing program or failed run into an EWallpaperError, so the first
 * failure ends the call.
 */
#include "mainwindow/wallpaper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

// Declared so posix_spawn hands the child this process's own environment, DISPLAY and the rest,
// unchanged.
extern char** environ;

namespace zapic {

// --- running programs --------------------------------------------------------------------------

std::string TSystemProcessRunner::FindProgram(const std::string& name) {
    // Only a bare name is searched for; a name holding a slash, or one found nowhere, gives an
    // empty path, read by callers as not installed. An unset or empty PATH falls back to three
    // common system folders.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty() || dir[0] != '/') continue; // a relative PATH entry would depend on the working folder
        const std::string candidate = dir + '/' + name;
        struct stat info {};
        // stat follows links, so a link to a program counts; the target must be a regular file
        // this process may execute, which skips a folder of the same name.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

namespace {

// Closes whichever ends are still open when it goes out of scope, so every early return in Run
// leaves no descriptor behind.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    // The parent's copy of the write end must be closed after spawning; while it stays open,
    // reading never reaches end of file.
    void CloseWriteEnd() {
        if (fd[1] >= 0) close(fd[1]);
        fd[1] = -1;
    }
};

// Tool output is small; anything beyond this is read and dropped so the program never blocks.
constexpr size_t MaxCapturedBytes = size_t(1) << 20;

} // namespace

// argv[0] must be absolute, as FindProgram returns it, since posix_spawn does not search PATH;
// otherwise the result comes back with Started false.
TProcessResult TSystemProcessRunner::Run(const std::vector<std::string>& argv) {
    TProcessResult result;
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return result;
    Pipe out, err;
    // O_CLOEXEC keeps these ends out of the child; the dup2 copies on descriptors 1 and 2 do not
    // carry the flag and survive exec.
    if (pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads /dev/null, so a tool that asks for input sees end of file at once
    // instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself rather than setting errno, hence strerror on its
    // result.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    out.CloseWriteEnd();
    err.CloseWriteEnd();
    if (spawned != 0) {
        result.Errors = std::strerror(spawned);
        return result;
    }
    result.Started = true;

    // Read until the program has ended and its output is drained. A helper it left running in
    // the background may hold the pipes open; once the program itself has ended, that is not
    // waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    // A descriptor set to -1 marks a finished stream; poll skips negative descriptors, so the
    // array serves until both are closed.
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.Output, &result.Errors};
    char buffer[4096];
    int status = 0;
    bool ended = false, reaped = false;
    for (;;) {
        const bool open = fds[0].fd >= 0 || fds[1].fd >= 0;
        if (!ended) {
            const pid_t waited = waitpid(pid, &status, WNOHANG);
            reaped = waited == pid;
            // Any waitpid error other than EINTR, such as no such child, also counts as ended, but
            // reaped stays false and no exit code is taken.
            ended = reaped || (waited < 0 && errno != EINTR);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At the deadline the child is killed, then reaped with a blocking wait repeated across
        // interruptions, so no zombie is left; output read so far is kept.
        if (!ended && left.count() <= 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.Errors += "timed out";
            return result;
        }
        if (ended && (!open || left.count() <= 0)) break;
        // While the child runs, poll waits at most 50 ms so waitpid is asked again often; once it
        // has ended, a zero wait takes only what is already buffered.
        const int wait = ended ? 0 : int(std::min<int64_t>(left.count(), 50));
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (ended) break; // nothing more is waiting in the pipes
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                // Bytes past the limit are still read, keeping the pipe from filling and stalling
                // the child, but are dropped.
                if (sinks[i]->size() < MaxCapturedBytes) sinks[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
            }
        }
    }
    // ExitCode is set only when a reaped child exited normally; one ended by a signal keeps the
    // default.
    if (reaped && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    return result;
}

// --- the session ------------------------------------------------------------------------------

TDesktopEnvironment TDesktopEnvironment::FromProcess() {
    // An unset variable gives an empty string, which the later checks treat like a missing one.
    auto get = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    TDesktopEnvironment e;
    e.CurrentDesktop = get("XDG_CURRENT_DESKTOP");
    e.SessionType = get("XDG_SESSION_TYPE");
    e.Display = get("DISPLAY");
    e.DataHome = get("XDG_DATA_HOME");
    e.Home = get("HOME");
    return e;
}

namespace {
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}
} // namespace

// Colon-separated entries are compared in lower case and the first recognised one wins: for
// "ubuntu:GNOME", "ubuntu" is skipped and "gnome" gives GNOME; no known entry gives Other.
TDesktopKind DetectDesktop(const std::string& currentDesktop) {
    std::stringstream entries(currentDesktop);
    std::string entry;
    while (std::getline(entries, entry, ':')) {
        const std::string e = lower(entry);
        if (e == "gnome" || e == "gnome-classic" || e == "gnome-flashback" || e == "unity" || e == "budgie" ||
            e == "budgie-desktop")
            return TDesktopKind::GNOME;
        if (e == "x-cinnamon" || e == "cinnamon") return TDesktopKind::Cinnamon;
        if (e == "mate") return TDesktopKind::MATE;
        if (e == "kde") return TDesktopKind::KDE;
        if (e == "xfce") return TDesktopKind::Xfce;
    }
    return TDesktopKind::Other;
}

std::string WallpaperFolder(const TDesktopEnvironment& environment) {
    // The XDG base directory rules ignore a relative XDG_DATA_HOME.
    std::string base;
    // Example: a relative DataHome "data" is skipped, and Home "/home/user" gives
    // "/home/user/.local/share".
    if (!environment.DataHome.empty() && environment.DataHome[0] == '/') {
        base = environment.DataHome;
    } else if (!environment.Home.empty() && environment.Home[0] == '/') {
        base = environment.Home + "/.local/share";
    } else {
        throw EWallpaperError("No data folder: neither XDG_DATA_HOME nor HOME is an absolute path");
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Trailing slashes are stripped first, so "/srv/data/" and "/srv/data" give the same folder;
    // the returned text ends in a slash so a file name can be appended directly.
    const std::string folder = base + "/Holmvarde";
    std::error_code error;
    // The error_code form reports failure instead of throwing; is_directory then also catches a
    // path that exists as a file.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
        throw EWallpaperError("Cannot create folder " + folder + (error ? ": " + error.message() : std::string()));
    return folder + '/';
}

// --- texts handed to the tools -----------------------------------------------------------------

std::string FileUri(const std::string& absolutePath) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

namespace {

// Accepts only well-formed UTF-8: valid lead bytes, continuation bytes of form 10xxxxxx, no
// overlong forms, nothing above U+10FFFF and no surrogate halves.
bool validUtf8(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = text[i];
        int more = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs `more` bytes after position i; with two bytes left, a three-byte lead
        // fails here.
        if (i + size_t(more) >= n) return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char d = text[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // minimum holds the smallest code point each length may carry: C0 80 decodes to 0, below
        // 0x80, and is rejected as overlong.
        if (cp < minimum[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += size_t(more) + 1;
    }
    return true;
}

std::string escapeAscii(const std::string& text, const char* quoteAndSpecials, bool asciiOnly) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        const bool control = c < 0x20 || c == 0x7F;
        // strchr also finds the terminating NUL, so a zero byte would count as special; it is
        // escaped as a control either way.
        const bool special = std::strchr(quoteAndSpecials, char(c)) != nullptr && c != 0;
        if (control || special || (asciiOnly && c >= 0x80)) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

std::string GVariantStringLiteral(const std::string& utf8) {
    if (!validUtf8(utf8)) throw EWallpaperError("The wallpaper path is not valid UTF-8");
    // Quote, backslash and controls become \u escapes, which GVariant's text form reads back.
    return "'" + escapeAscii(utf8, "'\\", false) + "'";
}

std::string PlasmaWallpaperScript(const std::string& uri) {
    // The URI is percent-encoded already; escaping every quote, backslash and non-ASCII byte
    // as well keeps the literal closed whatever reaches it.
    const std::string literal = "\"" + escapeAscii(uri, "'\"\\<>", true) + "\"";
    // The image plugin and its Image key are set on each desktop the script's desktops() returns,
    // so all get the same picture.
    return "var all = desktops();\n"
           "for (var i = 0; i < all.length; i++) {\n"
           "    var d = all[i];\n"
           "    d.wallpaperPlugin = \"org.kde.image\";\n"
           "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "    d.writeConfig(\"Image\", " +
           literal +
           ");\n"
           "}\n";
}

// --- the desktops ------------------------------------------------------------------------------

namespace {

// Strips trailing newlines, carriage returns and spaces but only leading spaces; tabs stay.
std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// Need and Check throw on a missing program or failed run; FirstOf and Run leave the failure to
// the caller.
class TDesktopTools {
public:
    explicit TDesktopTools(TProcessRunner& runner) : runner_(runner) {}

    std::string Need(const std::string& name) {
        std::string path = runner_.FindProgram(name);
        if (path.empty()) throw EWallpaperError("The program " + name + " is not installed");
        return path;
    }

    // The first of the programs that is installed; empty when none is.
    std::string FirstOf(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            std::string path = runner_.FindProgram(name);
            if (!path.empty()) return path;
        }
        return {};
    }

    TProcessResult Run(const std::vector<std::string>& argv) { return runner_.Run(argv); }

    std::string Check(const std::vector<std::string>& argv) {
        TProcessResult r = runner_.Run(argv);
        if (!r.Succeeded()) {
            std::string what = argv[0];
            // Only the program and at most three arguments go into the message, which keeps a long
            // argument such as the Plasma script out of it.
            for (size_t i = 1; i < argv.size() && i < 4; ++i) what += ' ' + argv[i];
            throw EWallpaperError(what + (r.Started ? " failed" : " could not be started") +
                                  (r.Errors.empty() ? std::string() : ": " + trim(r.Errors)));
        }
        return r.Output;
    }

private:
    TProcessRunner& runner_;
};

// A style that shows no picture at all is replaced; any other choice of the user is kept.
void ShowPictureStyle(TDesktopTools& tools, const std::string& gsettings, const std::string& schema) {
    const TProcessResult current = tools.Run({gsettings, "get", schema, "picture-options"});
    // Output is GVariant text, hence the quotes around none; a failed get is treated like 'none'
    // and the style is set to 'zoom'.
    if (current.Succeeded() && trim(current.Output) != "'none'") return;
    tools.Check({gsettings, "set", schema, "picture-options", "'zoom'"});
}

void SetGnomeFamily(TDesktopTools& tools, const std::string& schema, const std::string& path) {
    const std::string gsettings = tools.Need("gsettings");
    // picture-uri takes a file URI quoted as a GVariant string; the same literal serves the dark
    // key.
    const std::string uri = GVariantStringLiteral(FileUri(path));
    tools.Check({gsettings, "set", schema, "picture-uri", uri});
    // GNOME 42 and later show picture-uri-dark under the dark style.
    for (const std::string& key : lines(tools.Check({gsettings, "list-keys", schema})))
        if (key == "picture-uri-dark") tools.Check({gsettings, "set", schema, "picture-uri-dark", uri});
    ShowPictureStyle(tools, gsettings, schema);
}

void SetMate(TDesktopTools& tools, const std::string& path) {
    const std::string gsettings = tools.Need("gsettings");
    const std::string schema = "org.mate.background";
    // This key takes the plain path, not a URI.
    tools.Check({gsettings, "set", schema, "picture-filename", GVariantStringLiteral(path)});
    ShowPictureStyle(tools, gsettings, schema);
}

void SetPlasma(TDesktopTools& tools, const std::string& path) {
    const std::string script = PlasmaWallpaperScript(FileUri(path));
    // The first of these names that is installed is used; without any, dbus-send makes the same
    // call.
    const std::string qdbus = tools.FirstOf({"qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"});
    if (!qdbus.empty()) {
        tools.Check({qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", script});
        return;
    }
    const std::string dbusSend = tools.FirstOf({"dbus-send"});
    if (dbusSend.empty()) throw EWallpaperError("Neither qdbus nor dbus-send is installed");
    // --print-reply makes dbus-send wait for the answer, so a refused script is an error.
    tools.Check({dbusSend, "--session", "--type=method_call", "--print-reply", "--dest=org.kde.plasmashell",
                 "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script});
}

void SetXfce(TDesktopTools& tools, const std::string& path) {
    const std::string xfconf = tools.Need("xfconf-query");
    const std::string channel = "xfce4-desktop";
    // A failed listing is not an error here: no property is matched, and one is created below.
    const TProcessResult listed = tools.Run({xfconf, "-c", channel, "-l"});
    bool any = false;
    if (listed.Succeeded()) {
        const std::string suffix = "/last-image";
        for (const std::string& property : lines(listed.Output)) {
            // The length test skips a property that is only the suffix itself.
            if (property.size() <= suffix.size() ||
                property.compare(property.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            tools.Check({xfconf, "-c", channel, "-p", property, "-s", path});
            any = true;
        }
    }
    // A desktop that never had a backdrop set has no property yet.
    if (!any)
        tools.Check({xfconf, "-c", channel, "-p", "/backdrop/screen0/monitor0/workspace0/last-image", "-n", "-t",
                     "string", "-s", path});
}

void SetX11Fallback(TDesktopTools& tools, const TDesktopEnvironment& environment, const std::string& path) {
    // The fallback sets an X11 root picture only, so a session without DISPLAY, or of type wayland
    // in any case, throws at once.
    if (environment.Display.empty() || lower(environment.SessionType) == "wayland")
        throw EWallpaperError("The desktop \"" + environment.CurrentDesktop +
                              "\" is not known, and there is no X11 display to set a root picture on");
    if (std::string feh = tools.FirstOf({"feh"}); !feh.empty()) {
        tools.Check({feh, "--bg-fill", path});
    } else if (std::string xwallpaper = tools.FirstOf({"xwallpaper"}); !xwallpaper.empty()) {
        tools.Check({xwallpaper, "--zoom", path});
    } else if (std::string nitrogen = tools.FirstOf({"nitrogen"}); !nitrogen.empty()) {
        tools.Check({nitrogen, "--set-zoom-fill", "--save", path});
    } else {
        throw EWallpaperError("The desktop \"" + environment.CurrentDesktop +
                              "\" is not known, and none of feh, xwallpaper or nitrogen is installed");
    }
}

} // namespace

// The detected family alone decides the setter; every case returns, and any tool failure reaches
// the caller as an EWallpaperError.
void ApplyWallpaper(const std::string& absolutePath, const TDesktopEnvironment& environment, TProcessRunner& runner) {
    // Every tool gets the path as an argument of its own; being absolute, it cannot pass for an option.
    if (absolutePath.empty() || absolutePath[0] != '/') throw EWallpaperError("The wallpaper path is not absolute");
    TDesktopTools tools(runner);
    switch (DetectDesktop(environment.CurrentDesktop)) {
    case TDesktopKind::GNOME: SetGnomeFamily(tools, "org.gnome.desktop.background", absolutePath); return;
    case TDesktopKind::Cinnamon: SetGnomeFamily(tools, "org.cinnamon.desktop.background", absolutePath); return;
    case TDesktopKind::MATE: SetMate(tools, absolutePath); return;
    case TDesktopKind::KDE: SetPlasma(tools, absolutePath); return;
    case TDesktopKind::Xfce: SetXfce(tools, absolutePath); return;
    case TDesktopKind::Other: SetX11Fallback(tools, environment, absolutePath); return;
    }
}

} // namespace zapic
