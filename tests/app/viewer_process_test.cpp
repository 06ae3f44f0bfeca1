// The built viewer as a user's session runs it: started, asked for its help or version, and
// ended by a signal.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

class ViewerProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(config.isValid() && data.isValid() && work.isValid()); }

    QString settingsFile() const { return config.filePath(QStringLiteral("Holmvarde/zapic.reg")); }

    // Starts the viewer (by default the one in the build) with private settings.
    void Start(const QStringList& arguments,
               const QString& program = QStringLiteral(ZAPIC_BIN_DIR "/zapic")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zapic.startup.debug=true"));
        viewer.setProcessEnvironment(env);
        viewer.setWorkingDirectory(work.path());
        viewer.start(program, arguments);
        ASSERT_TRUE(viewer.waitForStarted(10000));
    }

    // Waits until the start-up log has reached `stage`.
    bool Reached(const char* stage, int ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            log += viewer.readAllStandardError();
            if (log.contains(stage)) return true;
            if (viewer.state() == QProcess::NotRunning) return false;
            viewer.waitForReadyRead(100);
        }
        return false;
    }

    bool EndedNormally(int ms = 15000) {
        if (!viewer.waitForFinished(ms)) {
            viewer.kill();
            viewer.waitForFinished();
            return false;
        }
        return viewer.exitStatus() == QProcess::NormalExit && viewer.exitCode() == 0;
    }

    QTemporaryDir config, data, work;
    QProcess viewer;
    QByteArray log;
};

// Ended by the session (SIGTERM at logout or shutdown, SIGHUP when its terminal goes), the viewer
// writes its settings and closes as on a normal exit, instead of dying with every change lost.
TEST_F(ViewerProcessTest, ASignalToEndWritesTheSettingsAndClosesAsOnExit) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(settingsFile());
        log.clear();
        Start({});
        ASSERT_TRUE(Reached("settings read")) << log.toStdString();
        ASSERT_EQ(::kill(pid_t(viewer.processId()), signal), 0);
        EXPECT_TRUE(EndedNormally())
            << "exit status " << viewer.exitStatus() << ", code " << viewer.exitCode();
        QFile store(settingsFile());
        ASSERT_TRUE(store.open(QIODevice::ReadOnly)) << "no settings written";
        const QByteArray stored = store.readAll();
        EXPECT_TRUE(stored.contains("\"Version\"=")) << stored.toStdString();
        EXPECT_TRUE(stored.contains("\"JPEGquality\"=dword:00000055")) << stored.toStdString();
    }
}

// A signal that comes while a box waits for an answer (here: the picture on the command line
// could not be opened; the settings were read just before) still ends the program as on exit.
TEST_F(ViewerProcessTest, ASignalWhileABoxIsOpenEndsTheProgramAsOnExit) {
    Start({work.filePath(QStringLiteral("missing.jpg"))});
    ASSERT_TRUE(Reached("settings read")) << log.toStdString();
    QThread::msleep(1500); // the box is open by now
    viewer.terminate();
    EXPECT_TRUE(EndedNormally());
    QFile store(settingsFile());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly)) << "the settings read are written as on exit";
    EXPECT_TRUE(store.readAll().contains("\"Version\"="));
}

TEST_F(ViewerProcessTest, HelpAndVersionPrintWithoutAWindowAndABadOptionIsRefused) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "[options] [picture]", ""},
        {{"-h"}, 0, "The picture to show at start.", ""},
        {{"--version"}, 0, "Zapic " ZAPIC_VERSION_TEXT, ""},
        {{"--bogus"}, 2, "", "Unknown option 'bogus'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        Start(c.arguments);
        ASSERT_TRUE(viewer.waitForFinished(15000));
        EXPECT_EQ(viewer.exitCode(), c.exitCode);
        EXPECT_TRUE(viewer.readAllStandardOutput().contains(c.out));
        EXPECT_TRUE(viewer.readAllStandardError().contains(c.err));
    }
    // Help needs no display at all.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess bare;
    bare.setProcessEnvironment(env);
    bare.start(QStringLiteral(ZAPIC_BIN_DIR "/zapic"), {QStringLiteral("--help")});
    ASSERT_TRUE(bare.waitForFinished(15000));
    EXPECT_EQ(bare.exitCode(), 0);
    EXPECT_TRUE(bare.readAllStandardOutput().contains("--version"));
}

// With the German language library beside it, the help is German, Qt's part of it included.
TEST_F(ViewerProcessTest, TheHelpSpeaksTheLanguageLibrarysLanguage) {
    const QString program = work.filePath(QStringLiteral("zapic"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_BIN_DIR "/zapic"), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_GERMAN_LANGRES),
                            work.filePath(QStringLiteral("liblangres.so"))));
    Start({QStringLiteral("--help")}, program);
    ASSERT_TRUE(viewer.waitForFinished(15000));
    const QString out = QString::fromUtf8(viewer.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Aufruf:"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[Optionen] [Bild]"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Das Bild, das beim Start gezeigt wird.")))
        << out.toStdString();
}

} // namespace
