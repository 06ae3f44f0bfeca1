/*
 * Tests how the program becomes the desktop's default viewer for picture types. Pure helpers are
 * checked on tables: quoting the Exec value, merging mimeapps.list text and mapping extensions to
 * MIME types. OpenAssociate then runs against temporary data and config folders. It is judged by
 * xdg-mime's own answer, by gio launching the written entry, and by the error it throws for a
 * folder it cannot write. Last, the setup dialog's BMP and JPEG buttons are clicked through the
 * ConfigTest fixture, and the message boxes they raise are checked.
 */
#include "config/file_associations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

#include "config/setup_form.h"
#include "tests/config/config_fixtures.h"

namespace zapic {
namespace {

namespace fs = std::filesystem;

// Reads a whole file, or gives an empty array when the file cannot be opened, so a missing file
// never equals expected content.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first; a failed open fails the current test through ASSERT_TRUE,
// which only returns from this void helper.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The desktop's own answer, from xdg-mime in the given folders and no particular desktop.
QString QueryDefault(const QString& dataHome, const QString& configHome, const QString& mimeType,
                     const QString& dataDirs = QString()) {
    // Removing these ties the answer to the XDG files alone, not to the session the tests happen
    // to run in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // XDG_DATA_DIRS is replaced only when given, so an installed entry can be placed under a test
    // prefix.
    if (!dataDirs.isEmpty()) env.insert(QStringLiteral("XDG_DATA_DIRS"), dataDirs);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // A hung query yields a text no test expects, so the comparison fails instead of the test
    // waiting forever.
    if (!process.waitForFinished(20000)) return QStringLiteral("<xdg-mime did not finish>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Tests that query xdg-mime skip when it is not on PATH.
bool HaveXdgMime() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(); }

TEST(DesktopExecValueTest, QuotesThePathByTheDesktopEntryRules) {
    struct Row {
        const char* path;
        const char* exec; // as written in the file, after the key file's own escapes
    } rows[] = {
        {"/usr/bin/zapic", R"("/usr/bin/zapic" %f)"},
        {"/opt/Program Files/zapic", R"("/opt/Program Files/zapic" %f)"},
        // ", `, $ and \ take a backslash inside the quotes, and that backslash is itself escaped
        // in the key file.
        {R"(/a"b/zapic)", R"("/a\\"b/zapic" %f)"},
        {"/a$HOME`x`/zapic", R"("/a\\$HOME\\`x\\`/zapic" %f)"},
        {R"(/a\b/zapic)", R"("/a\\\\b/zapic" %f)"},
        {"/100%/zapic", R"("/100%%/zapic" %f)"},
    };
    // Each expected value is the quoted path followed by %f, and a literal % in the path is
    // doubled.
    for (const Row& row : rows) EXPECT_EQ(DesktopExecValue(row.path), row.exec) << row.path;
}

TEST(MergeDefaultApplicationsTest, PutsTheProgramFirstAndKeepsEveryOtherLine) {
    // Both types of the bitmap extension, in the order the merged lines are expected.
    const std::vector<std::string> bmp = {"image/bmp", "image/x-bmp"};
    struct Row {
        const char* name;
        const char* before;
        const char* after;
    } rows[] = {
        {"no file", "", "[Default Applications]\nimage/bmp=zapic.desktop;\nimage/x-bmp=zapic.desktop;\n"},
        {"other groups and comments kept, the group added at the end",
         "# mine\n[Added Associations]\nimage/png=gimp.desktop;\n",
         "# mine\n[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\n"
         "image/bmp=zapic.desktop;\nimage/x-bmp=zapic.desktop;\n"},
        {"an existing default stays as a fall-back, new keys go after the group's last entry",
         "[Default Applications]\ntext/plain=gedit.desktop;\nimage/bmp = eog.desktop\n\n[Removed Associations]\n"
         "image/gif=x.desktop;\n",
         "[Default Applications]\ntext/plain=gedit.desktop;\nimage/bmp=zapic.desktop;eog.desktop;\n"
         "image/x-bmp=zapic.desktop;\n\n[Removed Associations]\nimage/gif=x.desktop;\n"},
        {"already ours later in the list: moved to the front, not doubled",
         "[Default Applications]\nimage/bmp=eog.desktop;zapic.desktop;\nimage/x-bmp=zapic.desktop;\n",
         "[Default Applications]\nimage/bmp=zapic.desktop;eog.desktop;\nimage/x-bmp=zapic.desktop;\n"},
        {"the same key in another group is not the default",
         "[Added Associations]\nimage/bmp=eog.desktop;\n[Default Applications]\n",
         "[Added Associations]\nimage/bmp=eog.desktop;\n[Default Applications]\nimage/bmp=zapic.desktop;\n"
         "image/x-bmp=zapic.desktop;\n"},
    };
    for (const Row& row : rows) {
        std::string once = MergeDefaultApplications(row.before, bmp, kDesktopFileId);
        EXPECT_EQ(once, row.after) << row.name;
        // Merging its own output a second time must change nothing.
        EXPECT_EQ(MergeDefaultApplications(once, bmp, kDesktopFileId), once) << row.name << " (twice)";
    }
}

TEST(MimeTypesForExtensionTest, KnowsTheAssociatedKindsOnly) {
    EXPECT_EQ(MimeTypesForExtension("bmp"), (std::vector<std::string>{"image/bmp", "image/x-bmp"}));
    EXPECT_EQ(MimeTypesForExtension("jpg"), (std::vector<std::string>{"image/jpeg"}));
    EXPECT_EQ(MimeTypesForExtension("JPEG"), (std::vector<std::string>{"image/jpeg"}));
    // Extensions match without regard to case, and one outside the table, such as jpe, gives no
    // type.
    EXPECT_TRUE(MimeTypesForExtension("jpe").empty());
}

class OpenAssociateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A program folder with spaces and a shell-special character; the "program" writes its
        // arguments down, so a launch through the entry can be seen.
        programFolder = dir.filePath(QStringLiteral("Program Files $HOME"));
        program = programFolder + QStringLiteral("/zapic");
        // The script writes its arguments one per line into zapic.args beside itself; the quoted
        // "$@" keeps a path with spaces as one line.
        WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
        // Without the owner execute bit, the launch could not run the script.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        request.Executable = fs::path(QFile::encodeName(program).toStdString());
        // One icon at size 48, whose four bytes are later compared with the installed file.
        request.Icons = {{48, {0x89, 'P', 'N', 'G'}}};
        // Both homes lie under the temporary folder, so the user's own desktop files are never
        // touched.
        request.Paths = {fs::path(QFile::encodeName(dataHome()).toStdString()),
                         fs::path(QFile::encodeName(configHome()).toStdString())};
    }
    QString dataHome() const { return dir.filePath(QStringLiteral("data")); }
    QString configHome() const { return dir.filePath(QStringLiteral("config")); }
    QString entry() const { return dataHome() + QStringLiteral("/applications/zapic.desktop"); }
    QString list() const { return configHome() + QStringLiteral("/mimeapps.list"); }

    QTemporaryDir dir;
    QString programFolder, program;
    TAssociationRequest request;
};

TEST_F(OpenAssociateTest, BitmapsBecomeTheProgramsForTheDesktopAndTwiceIsTheSameAsOnce) {
    if (!HaveXdgMime()) GTEST_SKIP() << "xdg-mime is not installed";
    // An existing list with a comment, an unrelated default and another program's bitmap default
    // shows what the merge keeps.
    WriteFile(list(), "# kept\n[Default Applications]\nimage/png=gimp.desktop;\nimage/bmp=eog.desktop;\n");

    OpenAssociate(request, "bmp", "Windows Bitmap");
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/bmp")), "zapic.desktop");
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/x-bmp")), "zapic.desktop");
    EXPECT_NE(QueryDefault(dataHome(), configHome(), QStringLiteral("image/jpeg")), "zapic.desktop");
    // Everything before the bitmap default stays unchanged at the start of the file.
    EXPECT_TRUE(ReadFile(list()).startsWith("# kept\n[Default Applications]\nimage/png=gimp.desktop;\n"));
    EXPECT_EQ(ReadFile(dataHome() + "/icons/hicolor/48x48/apps/zapic-document.png"), QByteArray("\x89PNG"));

    // A second identical call must leave the entry and the list the same, byte for byte.
    const QByteArray entryOnce = ReadFile(entry()), listOnce = ReadFile(list());
    OpenAssociate(request, "bmp", "Windows Bitmap");
    EXPECT_EQ(ReadFile(entry()), entryOnce);
    EXPECT_EQ(ReadFile(list()), listOnce);

    // JPEG afterwards adds its type to the entry and leaves the bitmaps' default in place.
    OpenAssociate(request, "jpg", "JPEG Image");
    OpenAssociate(request, "jpeg", "JPEG Image");
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/jpeg")), "zapic.desktop");
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/bmp")), "zapic.desktop");
    // The entry collects types in the order they were associated, and image/jpeg is not doubled by
    // associating both jpg and jpeg.
    EXPECT_EQ(DesktopEntryMimeTypes(ReadFile(entry()).toStdString()),
              (std::vector<std::string>{"image/bmp", "image/x-bmp", "image/jpeg"}));
}

TEST_F(OpenAssociateTest, TheEntryStartsTheProgramFromAFolderWithSpaces) {
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) GTEST_SKIP() << "gio is not installed";
    OpenAssociate(request, "bmp", "Windows Bitmap");
    const QString picture = dir.filePath(QStringLiteral("my picture.bmp"));
    WriteFile(picture, "BM");
    QProcess gio;
    // gio launches the entry as a desktop would, expanding %f into the picture path.
    gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry(), picture});
    ASSERT_TRUE(gio.waitForFinished(20000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    // The program runs on its own after the launch.
    QByteArray args;
    // The launched program outlives gio, so the loop polls for up to about four seconds (200 × 20
    // ms).
    for (int i = 0; i < 200 && args.isEmpty(); ++i) {
        QThread::msleep(20);
        args = ReadFile(program + QStringLiteral(".args"));
    }
    // A single line shows that the spaced picture path arrived as one argument. The script running
    // at all shows that the quoted folder containing $HOME was not expanded.
    EXPECT_EQ(args, QFile::encodeName(picture) + "\n");
}

TEST_F(OpenAssociateTest, AnInstalledCopyIsMadeTheDefaultThroughItsInstalledEntry) {
    if (!HaveXdgMime()) GTEST_SKIP() << "xdg-mime is not installed";
    auto path = [](const QString& p) { return fs::path(QFile::encodeName(p).toStdString()); };
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const QString share = prefix + QStringLiteral("/share");
    // An installed entry under the prefix's share/applications, named by the application id,
    // listing the bitmap types and GIF but not JPEG.
    const QString installed = share + QStringLiteral("/applications/" ZAPIC_APP_ID ".desktop");
    WriteFile(installed, "[Desktop Entry]\nType=Application\nName=Zapic\nExec=zapic %f\n"
                         "MimeType=image/bmp;image/x-bmp;image/gif;\n");
    // The program folder is prefix/lib/zapic, a sibling of the share folder that holds the entry.
    const fs::path installedFolder = path(prefix + QStringLiteral("/lib/zapic"));
    fs::create_directories(installedFolder);

    // Found only from an installed program folder, and only where the desktop looks.
    const fs::path expected = fs::weakly_canonical(path(installed));
    // A trailing slash or a ".." in the paths is normalised. The entry is found only when its
    // share folder is among those searched and the program lies under the same prefix.
    EXPECT_EQ(InstalledDesktopEntry(installedFolder, {path(share + "/")}), expected);
    EXPECT_EQ(InstalledDesktopEntry(installedFolder / ".." / "zapic", {"/usr/share", path(share)}), expected);
    EXPECT_TRUE(InstalledDesktopEntry(installedFolder, {"/usr/local/share", "/usr/share"}).empty());
    // The test's own program folder is not under the prefix, so nothing is found.
    EXPECT_TRUE(InstalledDesktopEntry(path(programFolder), {path(share)}).empty());
    request.InstalledEntry = InstalledDesktopEntry(installedFolder, {path(share)});

    OpenAssociate(request, "bmp", "Windows Bitmap");
    const QString id = QStringLiteral(ZAPIC_APP_ID ".desktop");
    // xdg-mime gets the prefix's share as XDG_DATA_DIRS, so it can see the installed entry.
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/bmp"), share), id);
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/x-bmp"), share), id);
    // A type the installed entry already lists gets no entry or icon of the program's own.
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(QFileInfo::exists(dataHome() + "/icons"));

    // A kind the installed entry does not list gets an entry of the program's own.
    OpenAssociate(request, "jpg", "JPEG Image");
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/jpeg"), share), "zapic.desktop");
    EXPECT_EQ(QueryDefault(dataHome(), configHome(), QStringLiteral("image/bmp"), share), id);
}

TEST_F(OpenAssociateTest, AFolderThatCannotBeWrittenIsReportedWithItsPath) {
    struct Row {
        const char* name;
        QString configHome;
    };
    std::vector<Row> rows;
    // A read-only folder stops an ordinary user; the superuser writes there anyway, so a folder
    // on a file system that takes no new files stands in for it.
    const QString readOnly = dir.filePath(QStringLiteral("read-only"));
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // This row is added only when access confirms that the folder really refuses writes to this
    // user.
    if (::access(QFile::encodeName(readOnly).constData(), W_OK) != 0) rows.push_back({"read-only folder", readOnly});
    if (QFileInfo::exists(QStringLiteral("/sys/kernel")))
        rows.push_back({"folder on a read-only file system", QStringLiteral("/sys/kernel/zapic-config")});
    // Each row is added only where the system allows it, and the test needs at least one.
    ASSERT_FALSE(rows.empty());

    for (const Row& row : rows) {
        // Only the config home changes between rows, and the data home stays writable.
        request.Paths.ConfigHome = fs::path(QFile::encodeName(row.configHome).toStdString());
        try {
            OpenAssociate(request, "bmp", "Windows Bitmap");
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EAssociationError& error) {
            EXPECT_NE(std::string(error.what()).find(row.configHome.toStdString()), std::string::npos)
                << row.name << ": " << error.what();
        }
    }
    // Write permission is given back so QTemporaryDir can remove the folder.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The dialog's buttons, through the handler; the fixture's XDG_DATA_HOME takes what they write.
class AssociationButtonsTest : public test::ConfigTest {};

TEST_F(AssociationButtonsTest, JPEGButtonAssociatesBothExtensionsAndConfirms) {
    if (!HaveXdgMime()) GTEST_SKIP() << "xdg-mime is not installed";
    // Clicks the real button, which runs its handler against the fixture's temporary XDG folders.
    setup().asocJPG->click();
    ASSERT_EQ(services.Messages.size(), 1u);
    // The confirmation joins the kind's name with the dialog's own suffix text.
    EXPECT_EQ(services.Messages[0].Text, "JPEG" + setup().AssocDoneSuffix);
    EXPECT_EQ(services.Messages[0].Type, TMsgDlgType::mtCustom);
    EXPECT_EQ(QueryDefault(dataDir.path(), configDir.path(), QStringLiteral("image/jpeg")), "zapic.desktop");
    // The JPEG button does not claim the bitmap type.
    EXPECT_NE(QueryDefault(dataDir.path(), configDir.path(), QStringLiteral("image/bmp")), "zapic.desktop");
    // The document icon, drawn by the program, is installed at both sizes.
    for (const char* size : {"48x48", "256x256"}) {
        QByteArray png = ReadFile(dataDir.filePath(QStringLiteral("icons/hicolor/%1/apps/zapic-document.png")
                                                       .arg(QString::fromLatin1(size))));
        EXPECT_TRUE(png.startsWith("\x89PNG")) << size;
    }
}

TEST_F(AssociationButtonsTest, AFailedWriteShowsAnErrorInsteadOfTheConfirmation) {
    // Pointing the config home at a folder that takes no files makes the write fail; the fixture's
    // TearDown restores the variable afterwards.
    qputenv("XDG_CONFIG_HOME", "/sys/kernel/zapic-config");
    setup().asocBMP->click();
    ASSERT_EQ(services.Messages.size(), 1u);
    EXPECT_EQ(services.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(services.Messages[0].Text.startsWith("BMP files could not be associated with Zapic: "));
    EXPECT_TRUE(services.Messages[0].Text.contains("/sys/kernel/zapic-config"));
    // The failure is caught and shown as a box, and none of it reaches the services' exception
    // records.
    EXPECT_TRUE(services.Exceptions.empty());
}

} // namespace
} // namespace zapic
