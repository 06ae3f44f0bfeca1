#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ui/sound_player.h"

namespace zapic {
namespace {

// A backend that keeps each started sound playing until the test ends it.
struct FakeBackend {
    std::vector<std::string> started;
    std::vector<std::function<void()>> endings;
    bool available = true;

    TSoundPlayer::Backend Make() {
        return [this](const std::string& event, std::function<void()> finished) {
            if (!available) return false;
            started.push_back(event);
            endings.push_back(std::move(finished));
            return true;
        };
    }
};

TEST(SoundPlayer, ASoundAskedForWhileItPlaysIsDroppedAndOthersPlayBeside) {
    FakeBackend backend;
    using R = TSoundPlayer::TResult;
    {
        TSoundPlayer player(backend.Make());
        EXPECT_EQ(player.Play("dialog-warning"), R::Played);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(player.Play("dialog-warning"), R::Dropped);
        EXPECT_EQ(player.Play("dialog-error"), R::Played);
        EXPECT_EQ(backend.started, (std::vector<std::string>{"dialog-warning", "dialog-error"}));

        backend.endings[0]();
        EXPECT_EQ(player.Play("dialog-warning"), R::Played) << "once it has ended it plays again";
        EXPECT_EQ(player.Play("dialog-error"), R::Dropped);

        // Nothing to play it on: the caller falls back, and the next request tries again.
        backend.available = false;
        backend.endings[1]();
        EXPECT_EQ(player.Play("dialog-error"), R::Unavailable);
        backend.available = true;
        EXPECT_EQ(player.Play("dialog-error"), R::Played);
    }
    // An ending reported after the player is gone is harmless.
    backend.endings[3]();
}

TEST(SoundPlayer, ASoundCardIsAnAlsaControlDevice) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = QFile::encodeName(folder.path()).toStdString();
    EXPECT_FALSE(SoundCardPresent(path)) << "an empty folder";
    EXPECT_FALSE(SoundCardPresent(path + "/missing")) << "no folder at all";
    struct Case {
        const char* device;
        bool card;
    } cases[] = {{"timer", false}, {"seq", false}, {"controlC1", true}};
    for (const Case& c : cases) {
        QFile(folder.filePath(QString::fromLatin1(c.device))).open(QIODevice::WriteOnly);
        EXPECT_EQ(SoundCardPresent(path), c.card) << c.device;
    }
}

// Without a sound card the system's player must not fill standard error with ALSA's failure to
// open its default device (eight lines at every sound); the caller falls back on the bell.
TEST(SoundPlayer, NoSoundCardPlaysQuietly) {
    if (SoundCardPresent()) GTEST_SKIP() << "this machine has a sound card";
    char name[] = "/tmp/zapic-stderr-XXXXXX";
    const int capture = mkstemp(name);
    ASSERT_GE(capture, 0);
    fflush(stderr);
    const int saved = dup(2);
    dup2(capture, 2);
    {
        TSoundPlayer player;
        player.Play("dialog-error");
        QThread::msleep(300);
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    QFile captured(QString::fromLatin1(name));
    ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
    const QByteArray text = captured.readAll();
    unlink(name);
    EXPECT_FALSE(text.contains("ALSA")) << text.toStdString();
}

} // namespace
} // namespace zapic
