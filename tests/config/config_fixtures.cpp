/*
 * Runs the program windows for each configuration test inside private temporary folders. SetUp
 * copies the language library, redirects XDG_CONFIG_HOME and XDG_DATA_HOME, then starts the
 * windows. TearDown destroys the windows before restoring both variables, set or unset, as they
 * were.
 */
#include "tests/config/config_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "config/seldir_form.h"
#include "config/setup_form.h"
#include "mainwindow/main_form.h"

namespace zapic::test {

void ConfigTest::SetUp() {
    ASSERT_TRUE(programDir.isValid() && configDir.isValid() && dataDir.isValid() && scratchDir.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_BIN_DIR "/liblangres.so"), programFile("liblangres.so")));
    // Whether the variable was set is kept apart from its value, so an unset variable ends up
    // unset again rather than empty.
    hadXdg_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    savedXdg_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir.path()));
    hadData_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    savedData_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir.path()));
    Start();
}

void ConfigTest::TearDown() {
    // The windows go first, so anything they write at close lands in the temporary folders.
    Stop();
    if (hadXdg_) {
        qputenv("XDG_CONFIG_HOME", savedXdg_);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
    if (hadData_) {
        qputenv("XDG_DATA_HOME", savedData_);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
}

void ConfigTest::Start() {
    // Stopping first lets a test call Start again: the old windows close before new ones read the
    // same folders, and earlier records are cleared.
    Stop();
    services.ClearRecords();
    windows = std::make_unique<TProgramWindows>(services, TStartup{programDir.path(), QString()});
}

void ConfigTest::Stop() { windows.reset(); }

TMainForm& ConfigTest::main() { return windows->MainForm(); }
TSetupForm& ConfigTest::setup() { return *windows->Forms().SetupForm; }
Tseldir& ConfigTest::picker() { return *windows->Forms().seldir; }

QString ConfigTest::settingsFile() const { return configDir.filePath(QStringLiteral("Holmvarde/zapic.reg")); }

void ConfigTest::WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray ConfigTest::ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace zapic::test
