#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

} // namespace
} // namespace zapic
