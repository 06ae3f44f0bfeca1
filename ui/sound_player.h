#pragma once
// The desktop's event sounds through one long-lived player. A sound asked for while the same
// sound still plays is dropped, so a burst of requests never stacks up sounds (or processes).
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace zapic {

// Whether ALSA has a sound card to play on: it finds its cards as control devices in
// `deviceFolder`.
bool SoundCardPresent(const std::string& deviceFolder = "/dev/snd");

class TSoundPlayer {
public:
    // Starts the named event sound and calls `finished` (on any thread) once it has ended;
    // false when nothing could play it.
    using Backend = std::function<bool(const std::string& event, std::function<void()> finished)>;

    enum class TResult { Played, Dropped, Unavailable };

    // The system's player: libcanberra with one context for the whole run. Without a sound card
    // only a sound server is tried: ALSA would report its failure on standard error at every
    // sound, although nothing is wrong.
    TSoundPlayer();
    explicit TSoundPlayer(Backend backend);
    ~TSoundPlayer();

    TResult Play(const std::string& event);

private:
    struct State {
        std::mutex lock;
        std::set<std::string> playing;
    };
    struct Canberra;

    std::unique_ptr<Canberra> canberra_;
    Backend backend_;
    // Shared with the finish callbacks, which may come after the player is gone.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zapic
