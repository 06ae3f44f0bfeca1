/*
 * Tests setting the desktop wallpaper at four levels: text helpers, the ApplyWallpaper logic for
 * each desktop, the real process runner with the wallpaper folder and picture writing, and the
 * main-window command. ApplyWallpaper receives a TFakeRunner, whose FindProgram and Run answers
 * stand in for installed tools. Its recorded Calls therefore pin down both which tool was chosen
 * and its exact arguments, in order. The command tests instead use the real runner and gsettings:
 * ScopedEnv redirects the XDG folders into a temporary directory and selects the keyfile backend,
 * then restores every variable when the fixture ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <map>
#include <set>

#include "mainwindow/main_form.h"
#include "mainwindow/wallpaper.h"
#include "mainwindow/wallpaper_picture.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/png_image.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_dialogs.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"

namespace zapic {
namespace {

using Argv = std::vector<std::string>;

// Knows which programs are installed, records every call and answers from a script keyed by
// the call's arguments after the program (prefix match); unscripted calls succeed silently.
class TFakeRunner : public TProcessRunner {
public:
    // Holds program names, not paths: FindProgram turns each into "/usr/bin/" + name and gives an
    // empty string for anything else.
    std::set<std::string> Installed;
    std::vector<Argv> Calls;
    // Scanned in insertion order and the first matching prefix wins, so a broad prefix such as
    // {"get"} shadows narrower ones added after it.
    std::vector<std::pair<Argv, TProcessResult>> Answers;

    std::string FindProgram(const std::string& name) override {
        return Installed.count(name) ? "/usr/bin/" + name : std::string();
    }
    TProcessResult Run(const Argv& argv) override {
        Calls.push_back(argv);
        // The prefix is compared from argv[1], skipping the program path, and argv must be
        // strictly longer than it. So {"get"} matches {G, "get", gnome, "picture-options"}, and an
        // empty prefix matches any call with at least one argument.
        for (const auto& [prefix, result] : Answers)
            if (argv.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), argv.begin() + 1))
                return result;
        // An unscripted call succeeds with empty output, so an unanswered "list-keys" lists no
        // keys.
        TProcessResult ok;
        ok.Started = true;
        ok.ExitCode = 0;
        return ok;
    }
    void Answer(Argv prefix, int exitCode, std::string output = {}) {
        TProcessResult r;
        r.Started = true;
        r.ExitCode = exitCode;
        r.Output = std::move(output);
        // Any non-zero exit code also carries error text; exit code 0 leaves it empty.
        r.Errors = exitCode ? "refused" : "";
        Answers.emplace_back(std::move(prefix), r);
    }
};

// Sets or unsets environment variables for one test and restores them after it.
class ScopedEnv {
public:
    // Puts back each variable changed during the test: it is reset to its value before the first
    // change, or unset if it had none.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const char* name, const QString& value) {
        Remember(name);
        setenv(name, QFile::encodeName(value).constData(), 1);
    }
    void Unset(const char* name) {
        Remember(name);
        unsetenv(name);
    }

private:
    // Only the first change to a name records its value, so setting the same variable twice still
    // restores the original. The getenv result is copied into a std::string before the variable is
    // changed.
    void Remember(const char* name) {
        if (saved_.count(name)) return;
        const char* value = std::getenv(name);
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// A path with a space, both quotes, a backslash, a newline and a non-ASCII letter.
const std::string kAwkwardPath = "/home/u/it's \"my\" pic\\ture\n\xC3\xA9.bmp";
// The same path percent-encoded: a space becomes %20, the apostrophe %27, the backslash %5C and
// the newline %0A, and the letter's two UTF-8 bytes become %C3%A9; slashes stay as they are.
const std::string kAwkwardUri = "file:///home/u/it%27s%20%22my%22%20pic%5Cture%0A%C3%A9.bmp";

TEST(WallpaperText, DesktopsAreDetectedFromTheFirstKnownEntry) {
    // "KDEish" gives Other, so entries must match whole names, not prefixes. "Pop:GNOME" skips the
    // unknown "Pop" and takes GNOME, and the empty string gives Other.
    const std::pair<const char*, TDesktopKind> cases[] = {
        {"GNOME", TDesktopKind::GNOME},         {"ubuntu:GNOME", TDesktopKind::GNOME},
        {"Budgie:GNOME", TDesktopKind::GNOME},  {"Unity", TDesktopKind::GNOME},
        {"gnome-flashback", TDesktopKind::GNOME}, {"X-Cinnamon", TDesktopKind::Cinnamon},
        {"MATE", TDesktopKind::MATE},           {"KDE", TDesktopKind::KDE},
        {"XFCE", TDesktopKind::Xfce},           {"LXQt", TDesktopKind::Other},
        {"", TDesktopKind::Other},              {"sway:wlroots", TDesktopKind::Other},
        {"Pop:GNOME", TDesktopKind::GNOME},     {"KDEish", TDesktopKind::Other},
    };
    for (const auto& [desktop, kind] : cases) EXPECT_EQ(DetectDesktop(desktop), kind) << desktop;
}

TEST(WallpaperText, PathsBecomeQuotedTextThatCannotBreakOut) {
    EXPECT_EQ(FileUri("/tmp/a b/Zapic Wallpaper.bmp"), "file:///tmp/a%20b/Zapic%20Wallpaper.bmp");
    EXPECT_EQ(FileUri(kAwkwardPath), kAwkwardUri);
    EXPECT_EQ(GVariantStringLiteral("it's a\\b\n\xC3\xA9"), "'it\\u0027s a\\u005cb\\u000a\xC3\xA9'");
    EXPECT_THROW(GVariantStringLiteral("bad \xFF byte"), EWallpaperError);

    // The script is the fixed text with only the percent-encoded URI in its one literal.
    const std::string script = PlasmaWallpaperScript(FileUri(kAwkwardPath));
    // A script built around a trivial URI, used as the reference: the awkward one must add no text
    // before its literal, no double quotes, no single quotes and no newlines.
    const std::string plain = PlasmaWallpaperScript("file:///x");
    const std::string literal = "\"" + kAwkwardUri + "\"";
    ASSERT_NE(script.find(literal), std::string::npos) << script;
    EXPECT_EQ(script.substr(0, script.find(literal)), plain.substr(0, plain.find("\"file:///x\"")));
    EXPECT_EQ(std::count(script.begin(), script.end(), '"'), std::count(plain.begin(), plain.end(), '"'));
    EXPECT_EQ(std::count(script.begin(), script.end(), '\''), 0);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), std::count(plain.begin(), plain.end(), '\n'));
    // Even a URI that was not encoded stays inside its literal.
    const std::string raw = PlasmaWallpaperScript("a\"); evil(); (\"\\\n");
    EXPECT_NE(raw.find("\"a\\u0022); evil(); (\\u0022\\u005c\\u000a\""), std::string::npos) << raw;
}

struct DesktopCase {
    const char* name;
    const char* desktop;
    std::set<std::string> installed;
    // Maps each argument prefix to the exit code and output that TFakeRunner::Answer scripts for
    // it.
    std::vector<std::pair<Argv, std::pair<int, std::string>>> answers;
    std::vector<Argv> calls; // "P" and "U" stand for the path and its GVariant-quoted URI
};

TEST(Wallpaper, EachDesktopIsToldThroughItsOwnTool) {
    const std::string P = kAwkwardPath;
    // U equals what GVariantStringLiteral would give for the URI, since percent-encoding leaves no
    // quote, backslash or newline to escape.
    const std::string U = "'" + kAwkwardUri + "'";
    const std::string G = "/usr/bin/gsettings", gnome = "org.gnome.desktop.background";
    const std::string script = PlasmaWallpaperScript(kAwkwardUri);
    // GNOME sets the dark key only because list-keys reports it, and sets 'zoom' only because the
    // current options are 'none'; Cinnamon keeps 'centered' and has no dark key. MATE sets a
    // quoted file name without listing keys. qdbus6 is preferred over qdbus and dbus-send. Xfce
    // sets only the listed last-image properties, or creates one with -n -t string when none
    // exist. feh is preferred over xwallpaper, and xwallpaper over nitrogen.
    const DesktopCase cases[] = {
        {"GNOME with a dark key, no picture shown yet", "ubuntu:GNOME", {"gsettings"},
         {{{"list-keys"}, {0, "picture-options\npicture-uri\npicture-uri-dark\n"}},
          {{"get", gnome, "picture-options"}, {0, "'none'\n"}}},
         {{G, "set", gnome, "picture-uri", U},
          {G, "list-keys", gnome},
          {G, "set", gnome, "picture-uri-dark", U},
          {G, "get", gnome, "picture-options"},
          {G, "set", gnome, "picture-options", "'zoom'"}}},
        {"Cinnamon keeps the user's style", "X-Cinnamon", {"gsettings"},
         {{{"list-keys"}, {0, "picture-options\npicture-uri\n"}},
          {{"get"}, {0, "'centered'\n"}}},
         {{G, "set", "org.cinnamon.desktop.background", "picture-uri", U},
          {G, "list-keys", "org.cinnamon.desktop.background"},
          {G, "get", "org.cinnamon.desktop.background", "picture-options"}}},
        {"MATE takes a file name", "MATE", {"gsettings"},
         {{{"get"}, {0, "'zoom'\n"}}},
         {{G, "set", "org.mate.background", "picture-filename", GVariantStringLiteral(P)},
          {G, "get", "org.mate.background", "picture-options"}}},
        {"Plasma through qdbus", "KDE", {"qdbus6", "qdbus", "dbus-send"}, {},
         {{"/usr/bin/qdbus6", "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", script}}},
        {"Plasma through dbus-send", "KDE", {"dbus-send"}, {},
         {{"/usr/bin/dbus-send", "--session", "--type=method_call", "--print-reply", "--dest=org.kde.plasmashell",
           "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script}}},
        {"Xfce on every monitor and workspace", "XFCE", {"xfconf-query"},
         {{{"-c", "xfce4-desktop", "-l"},
           {0, "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n/backdrop/screen0/monitorHDMI-1/workspace0/"
               "image-style\n/backdrop/screen0/monitoreDP-1/workspace1/last-image\n"}}},
         {{"/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-l"},
          {"/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-p",
           "/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "-s", P},
          {"/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-p",
           "/backdrop/screen0/monitoreDP-1/workspace1/last-image", "-s", P}}},
        {"Xfce without a backdrop yet", "XFCE", {"xfconf-query"}, {},
         {{"/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-l"},
          {"/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitor0/workspace0/last-image",
           "-n", "-t", "string", "-s", P}}},
        {"another X11 session with feh", "i3", {"feh", "xwallpaper"}, {}, {{"/usr/bin/feh", "--bg-fill", P}}},
        {"another X11 session with xwallpaper", "", {"xwallpaper", "nitrogen"}, {},
         {{"/usr/bin/xwallpaper", "--zoom", P}}},
    };
    TDesktopEnvironment environment;
    // An X11 session with a display is shared by every case; the last two cases, for other
    // desktops, need it.
    environment.SessionType = "x11";
    environment.Display = ":0";
    for (const DesktopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runner per case, so Calls holds only that case's calls.
        TFakeRunner runner;
        runner.Installed = c.installed;
        for (const auto& [prefix, answer] : c.answers) runner.Answer(prefix, answer.first, answer.second);
        environment.CurrentDesktop = c.desktop;
        EXPECT_NO_THROW(ApplyWallpaper(P, environment, runner));
        // Comparing whole vectors checks the order of the calls as well as their arguments.
        EXPECT_EQ(runner.Calls, c.calls);
    }
}

// Each case must throw EWallpaperError rather than return quietly. A refused call is scripted with
// exit code 1, and an empty `refused` leaves the failure to a missing tool or an unsuitable
// session.
TEST(Wallpaper, FailuresAreReportedNotPassedOver) {
    struct Case {
        const char* name;
        const char* desktop;
        const char* session;
        const char* display;
        std::set<std::string> installed;
        Argv refused; // arguments of the call that fails
    } cases[] = {
        {"no gsettings", "GNOME", "wayland", "", {}, {}},
        {"the key is refused", "GNOME", "wayland", "", {"gsettings"}, {"set"}},
        {"the dark key is refused", "GNOME", "wayland", "", {"gsettings"},
         {"set", "org.gnome.desktop.background", "picture-uri-dark"}},
        {"Plasma refuses the script", "KDE", "wayland", "", {"qdbus"}, {"org.kde.plasmashell"}},
        {"no D-Bus tool", "KDE", "wayland", "", {"gsettings", "feh"}, {}},
        {"xfconf refuses", "XFCE", "x11", ":0", {"xfconf-query"}, {"-c", "xfce4-desktop", "-p"}},
        {"unknown desktop on Wayland", "Hyprland", "wayland", ":1", {"feh"}, {}},
        {"unknown desktop without a display", "", "tty", "", {"feh"}, {}},
        {"unknown X11 desktop without a setter", "i3", "x11", ":0", {"gsettings"}, {}},
        {"the setter fails", "i3", "x11", ":0", {"feh"}, {"--bg-fill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeRunner runner;
        runner.Installed = c.installed;
        // Every case lists both URI keys, so the GNOME cases reach the dark-key call.
        runner.Answer({"list-keys"}, 0, "picture-uri\npicture-uri-dark\n");
        if (!c.refused.empty()) runner.Answer(c.refused, 1);
        TDesktopEnvironment environment;
        environment.CurrentDesktop = c.desktop;
        environment.SessionType = c.session;
        environment.Display = c.display;
        EXPECT_THROW(ApplyWallpaper("/data/Zapic Wallpaper.bmp", environment, runner), EWallpaperError);
    }
    // A relative path is rejected before any program is looked up or run, so Calls stays empty.
    TFakeRunner runner;
    TDesktopEnvironment gnome;
    gnome.CurrentDesktop = "GNOME";
    EXPECT_THROW(ApplyWallpaper("relative.bmp", gnome, runner), EWallpaperError);
    EXPECT_TRUE(runner.Calls.empty());
}

TEST(Wallpaper, TheSystemRunnerPassesArgumentsUntouchedAndEndsStuckPrograms) {
    // The run of "sleep 30" below must end in under 10 seconds and not count as succeeded.
    TSystemProcessRunner runner(300);
    const std::string echo = runner.FindProgram("echo");
    ASSERT_FALSE(echo.empty());
    // Only bare names are looked up: a path gives an empty result.
    EXPECT_EQ(runner.FindProgram("/bin/echo"), "");
    EXPECT_EQ(runner.FindProgram("no-such-program-zapic"), "");

    // Each argument reaches echo as its own argv entry with no shell, so the quotes, $( ) and ;
    // come back verbatim, joined by spaces and followed by echo's newline.
    const TProcessResult said = runner.Run({echo, "a b", "'$(touch x)'", "\"; ls"});
    EXPECT_TRUE(said.Succeeded());
    EXPECT_EQ(said.Output, "a b '$(touch x)' \"; ls\n");

    const TProcessResult failed = runner.Run({runner.FindProgram("false")});
    EXPECT_TRUE(failed.Started);
    EXPECT_EQ(failed.ExitCode, 1);
    // A program that cannot be started reports Started false, unlike "false", which starts and
    // exits with 1.
    EXPECT_FALSE(runner.Run({"/no/such/program"}).Started);

    const auto start = std::chrono::steady_clock::now();
    const TProcessResult stuck = runner.Run({runner.FindProgram("sleep"), "30"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(stuck.Started);
    EXPECT_FALSE(stuck.Succeeded());
}

TEST(Wallpaper, TheFolderIsMadeUnderTheDataHome) {
    QTemporaryDir dir;
    TDesktopEnvironment environment;
    environment.DataHome = QFile::encodeName(dir.filePath("data")).toStdString();
    // The result ends in a slash, and the folder is created by this call.
    EXPECT_EQ(WallpaperFolder(environment), environment.DataHome + "/Holmvarde/");
    EXPECT_TRUE(QDir(dir.filePath("data/Holmvarde")).exists());

    environment.DataHome = "relative/data"; // ignored, as the base directory rules say
    environment.Home = QFile::encodeName(dir.filePath("home")).toStdString();
    EXPECT_EQ(WallpaperFolder(environment), environment.Home + "/.local/share/Holmvarde/");

    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    environment.DataHome = QFile::encodeName(dir.filePath("file")).toStdString();
    // A file already standing at the data home makes the folder impossible to create, which
    // throws.
    EXPECT_THROW(WallpaperFolder(environment), EWallpaperError);
}

// The expectations follow a cover scale of max(screen width / picture width, screen height /
// picture height), used only when it is below 1. For 12000x9000: 1920/12000 = 0.16 and 1080/9000 =
// 0.12, so 0.16 gives 1920x1440. For 8000x2000: 0.24 and 0.54, so 0.54 gives 4320x1080. For
// 1000x4000 the scale is 1.92, so the picture is kept.
TEST(WallpaperPicture, ReducedToCoverTheScreenNeverEnlargedInTheFormatAsked) {
    struct Case {
        QSize picture, screen, expected;
    } sizes[] = {
        {{12000, 9000}, {1920, 1080}, {1920, 1440}}, // the width decides
        {{8000, 2000}, {1920, 1080}, {4320, 1080}},  // the height decides
        {{1000, 4000}, {1920, 1080}, {1000, 4000}},  // narrower than the screen: kept
        {{800, 600}, {1920, 1080}, {800, 600}},
        {{3840, 2160}, {1920, 1080}, {1920, 1080}},
    };
    for (const Case& c : sizes)
        EXPECT_EQ(WallpaperSize(c.picture, c.screen), c.expected) << c.picture.width() << "x" << c.picture.height();

    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    // Left and right halves of different colours, the right one half transparent.
    TBitmap picture(400, 200, TPixelFormat::pf32bit);
    picture.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = picture.ScanLine(y) + 4 * x;
            // In blue, green, red, alpha order: the left half is blue 200, red 10 and opaque; the
            // right half is blue 10, red 220 and alpha 128.
            p[0] = x < 200 ? 200 : 10, p[1] = 60, p[2] = x < 200 ? 10 : 220, p[3] = x < 200 ? 255 : 128;
        }
    // The 100x40 screen gives max(100/400, 40/200) = 0.25, so 400x200 becomes 100x50. Pixel 20 of
    // row 25 then lies in the left half and pixel 80 in the right.
    const std::string png = WriteWallpaperPicture(picture, TWallpaperFormat::PNG, QSize(100, 40), folder);
    EXPECT_EQ(png, folder + "Zapic Wallpaper.png");
    TPNGImage readPng;
    readPng.LoadFromFile(png);
    TBitmap shown = readPng.TakeBitmap();
    ASSERT_EQ(QSize(shown.Width(), shown.Height()), QSize(100, 50));
    ASSERT_TRUE(shown.HasAlpha());
    const uint8_t* left = shown.ScanLine(25) + 4 * 20;
    const uint8_t* right = shown.ScanLine(25) + 4 * 80;
    EXPECT_NEAR(left[0], 200, 2);
    EXPECT_NEAR(left[3], 255, 2);
    EXPECT_NEAR(right[2], 220, 2);
    EXPECT_NEAR(right[3], 128, 2);

    // Alpha is ignored for the JPEG, and its red byte is allowed 8 instead of 2 to absorb
    // compression loss.
    picture.SetAlphaFormat(TAlphaFormat::afIgnored);
    const std::string jpg = WriteWallpaperPicture(picture, TWallpaperFormat::JPEG, QSize(100, 40), folder);
    EXPECT_EQ(jpg, folder + "Zapic Wallpaper.jpg");
    TJPEGImage readJpg;
    readJpg.LoadFromFile(jpg);
    EXPECT_EQ(QSize(readJpg.Width(), readJpg.Height()), QSize(100, 50));
    const TBitmap& photo = readJpg.Bitmap();
    // 3*80 + 2 is the red byte of pixel 80 in a row of three bytes per pixel.
    EXPECT_NEAR(photo.ScanLine(25)[3 * 80 + 2], 220, 8);
    // One wallpaper file at a time.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Zapic Wallpaper.jpg"});
}

// The command in the main window, against GSettings' keyfile backend in a private folder.
class WallpaperCommandTest : public ::testing::Test {
protected:
    // Points the config and data folders into the temporary directory, and sends gsettings to the
    // keyfile backend so the keys it writes stay under that config folder. It also claims GNOME
    // and unsets DISPLAY.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        env.Set("XDG_CONFIG_HOME", dir.filePath("config"));
        env.Set("XDG_DATA_HOME", dir.filePath("data"));
        env.Set("GSETTINGS_BACKEND", "keyfile");
        env.Set("XDG_CURRENT_DESKTOP", "GNOME");
        env.Unset("DISPLAY");
    }
    // Reads a key back with a real runner. The child inherits the variables set in SetUp, so it
    // sees the same keyfile; trimming drops gsettings' newline.
    QString Gsettings(const char* key) {
        TSystemProcessRunner runner;
        const std::string gsettings = runner.FindProgram("gsettings");
        const TProcessResult r = runner.Run({gsettings, "get", "org.gnome.desktop.background", key});
        EXPECT_TRUE(r.Succeeded()) << r.Errors;
        return QString::fromStdString(r.Output).trimmed();
    }
    // Resizes the shown bitmap and notifies, so the form holds a w x h picture; its pixels are
    // left as they are.
    void Show(int w, int h) {
        TBitmap& bitmap = p.form().Image1->Picture().Bitmap();
        bitmap.SetSize(w, h);
        bitmap.NotifyChanged();
    }

    QTemporaryDir dir;
    ScopedEnv env;
    test::Program p;
};

TEST_F(WallpaperCommandTest, GnomeTakesThePictureAndASecondTimeOverwritesIt) {
    if (TSystemProcessRunner().FindProgram("gsettings").empty()) GTEST_SKIP() << "gsettings is not installed";
    // A pasted picture is no photo: it is kept exact, as a PNG.
    const QString file = dir.filePath("data/Holmvarde/Zapic Wallpaper.png");
    const QString uri = "'" + QString::fromStdString(FileUri(QFile::encodeName(file).toStdString())) + "'";
    // Both are set beforehand so the loop can check that the wallpaper command leaves them as they
    // were.
    p.form().ImageUnsaved = true;
    p.form().SaveDialog1->Options.DefaultExt = "jpg";
    // Two rounds with different widths: the PNG read back must have the current width, so the
    // second round overwrote the file.
    for (int width : {30, 70}) {
        SCOPED_TRACE(width);
        // Clears earlier messages so that exactly one, from this round, is counted.
        p.services.ClearRecords();
        Show(width, 20);
        p.form().WallpButton->click();
        ASSERT_EQ(p.services.Messages.size(), 1u);
        EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(13));
        EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtInformation);
        EXPECT_EQ(p.services.Messages[0].Buttons, TMsgDlgButtons(mbOK));
        TPNGImage written;
        written.LoadFromFile(QFile::encodeName(file).toStdString());
        EXPECT_EQ(written.Width(), width);
        EXPECT_EQ(Gsettings("picture-uri"), uri);
        EXPECT_EQ(Gsettings("picture-uri-dark"), uri);
        EXPECT_TRUE(p.form().ImageUnsaved);
        // Setting the wallpaper is no saving: the Save As dialog keeps its type.
        EXPECT_EQ(p.form().SaveDialog1->Options.DefaultExt, "jpg");
    }
}

TEST_F(WallpaperCommandTest, APhotoLargerThanTheScreenIsWrittenAtTheScreensSizeAsAJpeg) {
    if (TSystemProcessRunner().FindProgram("gsettings").empty()) GTEST_SKIP() << "gsettings is not installed";
    // A wallpaper of the BMP days is left behind no longer.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data/Holmvarde")));
    QFile old(dir.filePath("data/Holmvarde/Zapic Wallpaper.bmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    const QSize screen = LargestScreenSize();
    ASSERT_FALSE(screen.isEmpty());
    // Three screens wide and two high: the cover scale max(1/3, 1/2) = 1/2 halves both sides. For
    // a 1920x1080 screen, 5760x2160 becomes 2880x1080.
    const QSize photo(screen.width() * 3, screen.height() * 2);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("photos")));
    test::WriteJPEG(dir.filePath("photos/wide.jpg"), photo.width(), photo.height());
    p.form().show();
    p.form().RzDirectoryListBox1->SetDirectory(dir.filePath("photos"));
    // The photos folder holds only wide.jpg, so index 0 selects it.
    p.form().RzFileListBox1->SetItemIndex(0);
    ASSERT_EQ(p.form().CurrentFile, dir.filePath("photos/wide.jpg"));

    p.form().SetasWallpaper1->trigger();
    ASSERT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(13));
    const QString file = dir.filePath("data/Holmvarde/Zapic Wallpaper.jpg");
    EXPECT_EQ(Gsettings("picture-uri"),
              "'" + QString::fromStdString(FileUri(QFile::encodeName(file).toStdString())) + "'");
    TJPEGImage written;
    written.LoadFromFile(QFile::encodeName(file).toStdString());
    // Covering the screen on both sides, the proportions kept: the height decides here.
    EXPECT_EQ(QSize(written.Width(), written.Height()), QSize(photo.width() / 2, screen.height()));
    EXPECT_EQ(QDir(dir.filePath("data/Holmvarde")).entryList(QDir::Files), QStringList{"Zapic Wallpaper.jpg"});
}

// The unknown desktop fails with DISPLAY unset by SetUp. A file standing where the data folder
// should be blocks its creation. Both cases must end in error text 14 with no exception recorded.
TEST_F(WallpaperCommandTest, WhatCannotBeSetGivesTextFourteen) {
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    struct Case {
        const char* name;
        const char* desktop;
        QString dataHome;
    } cases[] = {
        {"unknown desktop", "NoSuchDesktop", dir.filePath("data")},
        {"data folder cannot be made", "GNOME", dir.filePath("blocked")},
    };
    Show(10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names already set in SetUp keep their first saved values in ScopedEnv, so the originals
        // are still restored.
        env.Set("XDG_CURRENT_DESKTOP", c.desktop);
        env.Set("XDG_DATA_HOME", c.dataHome);
        p.services.ClearRecords();
        p.form().SetasWallpaper1->trigger();
        ASSERT_EQ(p.services.Messages.size(), 1u);
        EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(14));
        EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtError);
        EXPECT_TRUE(p.services.Exceptions.empty());
    }
}

} // namespace
} // namespace zapic
