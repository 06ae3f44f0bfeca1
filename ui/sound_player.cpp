/*
 * Plays desktop sound events through libcanberra, at most one at a time per event name.
 * TSoundPlayer::Play marks the event as playing in state_ and hands it to the backend with a
 * callback that clears the mark. The default backend, Canberra, creates its context on first use
 * and maps play ids to those callbacks.
 */
#include "ui/sound_player.h"

#include <canberra.h>

#include <dirent.h>

#include <cstring>
#include <map>

namespace zapic {

// A sound card shows as a "controlC" entry in the device folder; a folder that cannot be opened
// counts as none.
bool SoundCardPresent(const std::string& deviceFolder) {
    DIR* folder = opendir(deviceFolder.c_str());
    if (!folder) return false;
    bool found = false;
    while (const dirent* entry = readdir(folder))
        if (std::strncmp(entry->d_name, "controlC", 8) == 0) {
            found = true;
            break;
        }
    closedir(folder);
    return found;
}

struct TSoundPlayer::Canberra {
    ca_context* context = nullptr;
    bool failed = false;
    // What to call when each sound ends, by its play id; whether or not the library calls back
    // for a sound that failed to start, nothing is called or freed twice.
    std::mutex lock;
    std::map<uint32_t, std::function<void()>> waiting;
    uint32_t nextId = 1;

    ~Canberra() {
        if (context) ca_context_destroy(context);
    }

    // The callback is moved out under the lock and run after releasing it, so the player's
    // callback, which takes its own lock, never runs under this one.
    static void Finished(ca_context*, uint32_t id, int, void* data) {
        auto* self = static_cast<Canberra*>(data);
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> hold(self->lock);
            auto it = self->waiting.find(id);
            // An id already handled, or erased after a failed start, is ignored.
            if (it == self->waiting.end()) return;
            call = std::move(it->second);
            self->waiting.erase(it);
        }
        call();
    }

    bool Play(const std::string& event, std::function<void()> finished) {
        if (!context && !failed) {
            // Creation is tried only once: after a failure, every later Play returns false at
            // once.
            failed = ca_context_create(&context) != CA_SUCCESS;
            if (!failed && !SoundCardPresent()) ca_context_set_driver(context, "pulse");
            if (!failed)
                ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Zapic", CA_PROP_APPLICATION_ID,
                                        "Zapic", nullptr);
        }
        if (failed || !context) return false;
        ca_proplist* props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS) return false;
        ca_proplist_sets(props, CA_PROP_EVENT_ID, event.c_str());
        uint32_t id;
        {
            std::lock_guard<std::mutex> hold(lock);
            id = nextId++;
            // Registered before playing, so that a Finished for this id always finds its callback.
            waiting.emplace(id, std::move(finished));
        }
        const int result = ca_context_play_full(context, id, props, &Finished, this);
        ca_proplist_destroy(props);
        if (result != CA_SUCCESS) {
            std::lock_guard<std::mutex> hold(lock);
            waiting.erase(id);
            return false;
        }
        return true;
    }
};

TSoundPlayer::TSoundPlayer() : canberra_(std::make_unique<Canberra>()) {
    backend_ = [this](const std::string& event, std::function<void()> finished) {
        return canberra_->Play(event, std::move(finished));
    };
}

TSoundPlayer::TSoundPlayer(Backend backend) : backend_(std::move(backend)) {}

TSoundPlayer::~TSoundPlayer() = default;

TSoundPlayer::TResult TSoundPlayer::Play(const std::string& event) {
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        // A second Play of an event that is still playing is dropped, not layered.
        if (!state_->playing.insert(event).second) return TResult::Dropped;
    }
    // The callback holds only a weak_ptr, so it does nothing if it runs after the player is gone.
    std::weak_ptr<State> state = state_;
    auto finished = [state, event] {
        if (auto alive = state.lock()) {
            std::lock_guard<std::mutex> hold(alive->lock);
            alive->playing.erase(event);
        }
    };
    if (backend_(event, finished)) return TResult::Played;
    std::lock_guard<std::mutex> hold(state_->lock);
    // A backend that reports failure leaves the event free for the next Play.
    state_->playing.erase(event);
    return TResult::Unavailable;
}

} // namespace zapic
