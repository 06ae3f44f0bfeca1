#pragma once
// Pictures decoded ahead of time on a thread of their own, so that moving to the next file shows
// it without waiting for its decode. The window says which files it wants, most wanted first;
// everything else is dropped or stopped. Each picture is kept with the size and modification time
// its file had when it was read: a file changed since then is not handed out. The pictures held
// together stay under a memory cap.
#include <QImage>
#include <QSize>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/opened_picture.h"

namespace zapic {

class TBitmap;
class TGraphic;

// What identifies a file's content cheaply: its size and modification time. Size -1: the file
// could not be looked at.
struct TFileStamp {
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const std::string& path);

// A picture as the window shows it once decoded: a still, or an animation's file bytes (an
// animation is opened to play when it is shown, from those bytes).
struct TPreloaded {
    TOpenedPicture Opened;
    // The picture scaled to the size the window will paint it, when that was known ahead.
    QImage Rendering;
};
inline bool HoldsPicture(const TPreloaded& picture) { return picture.Opened.Still || !picture.Opened.Bytes.empty(); }

// The whole of a bitmap scaled to `size` on the calling thread alone (the shared workers stay
// free for the window's paints); a null image when there is nothing to scale.
QImage ScaledOnThisThread(const TBitmap& bitmap, QSize size);

// What a decode on the preload thread gets besides the file: a flag that is raised when the
// picture is no longer wanted (a long decode may give up by raising then), and a bitmap of a
// picture no longer held, whose memory a decode into the same size may reuse.
struct TPreloadJob {
    const std::atomic<bool>& Cancelled;
    std::unique_ptr<TBitmap> Spare;
    // A picture larger than this is not kept: a decoder that knows the size early may give up.
    int64_t CapBytes = 0;
};

// Memory of a decoded picture: a bitmap's pixel rows, else four bytes a pixel.
int64_t PictureBytes(const TGraphic* graphic);
// Memory of a preloaded picture: its still, its kept file bytes and its rendering.
int64_t PreloadedBytes(const TPreloaded& picture);

class TPreloadCache {
public:
    // Decodes a file as the window would; raises when it cannot.
    using TDecoder = std::function<TPreloaded(const std::string& path, TPreloadJob& job)>;
    static constexpr int64_t DefaultCapBytes = int64_t(512) << 20;

    explicit TPreloadCache(TDecoder decoder, int64_t capBytes = DefaultCapBytes);
    // Stops a decode in progress and waits for the thread.
    ~TPreloadCache();
    TPreloadCache(const TPreloadCache&) = delete;
    TPreloadCache& operator=(const TPreloadCache&) = delete;

    // The files to have ready, most wanted first. Pictures of other files are dropped, their
    // queued decodes forgotten and a decode in progress told to stop. No new decode starts for
    // `quietMs` milliseconds, which leaves the cores to the window's paint meanwhile.
    void Want(std::vector<std::string> paths, int quietMs = 0);
    // The picture of `path`, handed over, when one decoded from the file as it is now is held.
    // A decode of it in progress is waited for: what remains of it is never more than a new
    // decode would take, and a second decode of the same file would only compete with it for
    // the cores. Empty otherwise (also for a file that failed to decode, which the caller
    // decodes itself to report).
    std::optional<TPreloaded> Take(const std::string& path);
    // Holds a picture decoded elsewhere (the one a window stops showing), read from the file
    // when it had `stamp`, until the next Want says whether it is wanted; when it does not fit,
    // its bitmap may serve as the memory of a later decode.
    void Keep(const std::string& path, TFileStamp stamp, TPreloaded picture);
    // A bitmap no longer needed, whose memory the next decode may reuse.
    void Recycle(std::unique_ptr<TGraphic> graphic);

    // For tests and benchmarks: waits until no decode is queued or running.
    void WaitIdle();
    // True when a finished picture of `path` is held.
    bool Holds(const std::string& path) const;
    // Memory of the pictures held and of the spare bitmap.
    int64_t HeldBytes() const;
    int64_t CapBytes() const { return cap_; }
    // The files decoded on the thread so far, in the order their decodes began.
    std::vector<std::string> DecodeLog() const;

private:
    struct Entry {
        std::string Path;
        TFileStamp Stamp;
        TPreloaded Picture;
        int64_t Bytes = 0;
        bool Failed = false;  // did not decode, or never fits: not tried again while wanted
        bool Crowded = false; // did not fit beside more wanted ones: tried again at the next list
    };

    void Run();
    // The first wanted file that is neither held nor being decoded; empty when none.
    std::string NextWork() const;
    // With the lock held: puts a finished picture in, dropping less wanted ones when over the cap.
    void Store(Entry entry);
    void Drop(std::list<Entry>::iterator it);
    void KeepSpare(std::unique_ptr<TGraphic> graphic);
    int Rank(const std::string& path) const;
    int64_t HeldLocked() const;

    const TDecoder decoder_;
    const int64_t cap_;
    mutable std::mutex mutex_;
    std::condition_variable workArrived_, workDone_;
    std::vector<std::string> wanted_;
    std::list<Entry> entries_;
    std::unique_ptr<TBitmap> spare_;
    std::string running_; // the file being decoded, or empty
    std::chrono::steady_clock::time_point quietUntil_;
    std::atomic<bool> cancelRunning_{false};
    std::vector<std::string> log_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace zapic
