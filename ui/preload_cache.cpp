/*
 * Runs a single background thread that decodes the files the window says it wants, and holds the
 * results under a byte cap. All shared state (the wanted list, the entries, the spare bitmap and
 * the running file) sits behind one mutex. Want, Take, Keep and Recycle run on the caller's
 * thread, while Run runs on the worker. Run picks the first wanted file that has no entry, decodes
 * it with the lock released, then Store files the result and evicts less wanted pictures as
 * needed. A picture that is given up may leave its bitmap behind as the single spare, which the
 * next decode receives so that it can reuse the memory.
 */
#include "ui/preload_cache.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/graphic.h"
#include "ui/bitmap_scaler.h"

namespace zapic {

// A failed stat gives the default stamp with Size -1, which Keep refuses. The modification time is
// folded into nanoseconds, so two writes within the same second still differ.
TFileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {int64_t(info.st_size), int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// A bitmap counts its padded rows, so RowBytes 4004 and Height 100 give 400400. Other graphics are
// estimated at four bytes per pixel, and null counts as 0.
int64_t PictureBytes(const TGraphic* graphic) {
    if (!graphic) return 0;
    if (const TBitmap* bitmap = graphic->AsBitmap()) return int64_t(bitmap->RowBytes()) * bitmap->Height();
    return int64_t(graphic->Width()) * graphic->Height() * 4;
}

int64_t PreloadedBytes(const TPreloaded& picture) {
    return PictureBytes(picture.Opened.Still.get()) + int64_t(picture.Opened.Bytes.size()) +
           picture.Rendering.sizeInBytes();
}

QImage ScaledOnThisThread(const TBitmap& bitmap, QSize size) {
    TBitmapScaler scaler;
    // Prepare returning 0 rows means there is nothing to scale, and the result is a null image.
    const int rows = scaler.Prepare(bitmap, size, QRect(QPoint(0, 0), size), 1);
    if (rows == 0) return {};
    scaler.RenderRows(bitmap, 0, rows, 0);
    return scaler.Result();
}

TPreloadCache::TPreloadCache(TDecoder decoder, int64_t capBytes)
    : decoder_(std::move(decoder)), cap_(capBytes), thread_([this] { Run(); }) {}

TPreloadCache::~TPreloadCache() {
    {
        std::lock_guard lock(mutex_);
        // Both flags are set under the lock. stop_ ends Run's waits, and cancelRunning_, which
        // each job sees through its Cancelled reference, asks a decode in progress to give up, so
        // the join need not wait for that decode to finish.
        stop_ = true;
        cancelRunning_ = true;
    }
    workArrived_.notify_all();
    thread_.join();
}

// Position in the wanted list, with 0 the most wanted, or -1 when the file is not wanted.
int TPreloadCache::Rank(const std::string& path) const {
    auto it = std::find(wanted_.begin(), wanted_.end(), path);
    return it == wanted_.end() ? -1 : int(it - wanted_.begin());
}

// Counts the spare and only those entries that hold a picture, so entries without one take no
// room. Needs the mutex held.
int64_t TPreloadCache::HeldLocked() const {
    int64_t bytes = spare_ ? PictureBytes(spare_.get()) : 0;
    for (const Entry& entry : entries_)
        if (HoldsPicture(entry.Picture)) bytes += entry.Bytes;
    return bytes;
}

void TPreloadCache::KeepSpare(std::unique_ptr<TGraphic> graphic) {
    // One spare is enough for a window that moves one step at a time.
    if (!graphic || !graphic->AsBitmap() || spare_ || HeldLocked() + PictureBytes(graphic.get()) > cap_) return;
    spare_ = TakeIfBitmap(graphic);
}

void TPreloadCache::Drop(std::list<Entry>::iterator it) {
    // The still is moved out before the erase, so it can still become the spare.
    std::unique_ptr<TGraphic> graphic = std::move(it->Picture.Opened.Still);
    entries_.erase(it);
    KeepSpare(std::move(graphic));
}

void TPreloadCache::Want(std::vector<std::string> paths, int quietMs) {
    {
        std::lock_guard lock(mutex_);
        wanted_ = std::move(paths);
        quietUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
        // next is taken first because Drop erases it. Crowded entries are dropped too, so they go
        // back into the queue and compete again under the new ranking.
        for (auto it = entries_.begin(); it != entries_.end();) {
            auto next = std::next(it);
            if (Rank(it->Path) < 0 || it->Crowded) Drop(it);
            it = next;
        }
        // A spare must not push the pictures over the cap.
        if (HeldLocked() > cap_) spare_.reset();
        // A decode is told to stop only when its file has left the list; a decode of a file still
        // wanted carries on.
        cancelRunning_ = !running_.empty() && Rank(running_) < 0;
    }
    workArrived_.notify_all();
}

std::optional<TPreloaded> TPreloadCache::Take(const std::string& path) {
    std::unique_lock lock(mutex_);
    // A Take of the file being decoded revives it. Putting it back in the list keeps Store from
    // discarding the result, and clearing the flag undoes a stop that Want sent.
    if (running_ == path) {
        // Wanted after all, whatever the last list said.
        if (Rank(path) < 0) wanted_.insert(wanted_.begin(), path);
        cancelRunning_ = false;
    }
    // Blocks until the worker is off this path. stop_ also releases the wait during destruction.
    workDone_.wait(lock, [&] { return running_ != path || stop_; });
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Path == path; });
    if (it == entries_.end()) {
        // The caller decodes it now; the thread must not start on it as well.
        std::erase(wanted_, path);
        return std::nullopt;
    }
    std::optional<TPreloaded> result;
    // The picture is handed out only when it exists and the file's stamp still matches. A failed
    // entry or a changed file is dropped instead, and nullopt is returned.
    if (HoldsPicture(it->Picture) && it->Stamp == StampOf(path)) {
        result = std::move(it->Picture);
        entries_.erase(it);
    } else {
        Drop(it);
    }
    // The path is removed from the list so that NextWork, finding no entry for it, does not start
    // decoding it again.
    std::erase(wanted_, path);
    return result;
}

void TPreloadCache::Keep(const std::string& path, TFileStamp stamp, TPreloaded picture) {
    std::lock_guard lock(mutex_);
    Entry entry{path, stamp, std::move(picture), 0, false};
    entry.Bytes = PreloadedBytes(entry.Picture);
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Path == path; });
    // The picture is refused when the file could not be looked at, is being decoded, already has
    // an entry, or would push the total over the cap. Its still is then offered as the spare.
    if (stamp.Size < 0 || running_ == path || same != entries_.end() || HeldLocked() + entry.Bytes > cap_) {
        KeepSpare(std::move(entry.Picture.Opened.Still));
        return;
    }
    // Held until the next list says whether it is wanted.
    entries_.push_back(std::move(entry));
}

void TPreloadCache::Recycle(std::unique_ptr<TGraphic> graphic) {
    std::lock_guard lock(mutex_);
    KeepSpare(std::move(graphic));
}

void TPreloadCache::Store(Entry entry) {
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Path == entry.Path; });
    // An older entry for the same path is replaced. A result no longer wanted only offers its
    // still as the spare.
    if (same != entries_.end()) Drop(same);
    const int rank = Rank(entry.Path);
    if (rank < 0) {
        KeepSpare(std::move(entry.Picture.Opened.Still));
        return;
    }
    // A result larger than the whole cap is marked Failed; its entry stays, so the file is not
    // decoded again while it remains wanted.
    if (entry.Bytes > cap_) entry.Failed = true;
    if (entry.Failed) {
        KeepSpare(std::move(entry.Picture.Opened.Still));
        entries_.push_back(std::move(entry));
        return;
    }
    // Room is made by giving up the spare, then the pictures less wanted than this one, the
    // least wanted first.
    if (HeldLocked() + entry.Bytes > cap_) spare_.reset();
    // Each pass evicts the held entry with the highest rank beyond this one's, so more wanted
    // entries are never touched. For example, with cap 100 and ranks 0 and 3 held at 40 each,
    // storing rank 1 at 40 gives 80 + 40 > 100, so rank 3 goes and the total becomes 80.
    while (HeldLocked() + entry.Bytes > cap_) {
        auto least = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (HoldsPicture(it->Picture) && Rank(it->Path) > rank &&
                (least == entries_.end() || Rank(it->Path) > Rank(least->Path)))
                least = it;
        if (least == entries_.end()) break;
        entries_.erase(least);
    }
    if (HeldLocked() + entry.Bytes > cap_) {
        // The entry is still stored, so it is not decoded again at once; Want drops Crowded
        // entries, so it is retried at the next list.
        entry.Crowded = true;
        KeepSpare(std::move(entry.Picture.Opened.Still));
    }
    entries_.push_back(std::move(entry));
}

std::string TPreloadCache::NextWork() const {
    // Failed and Crowded entries count as present, so neither is retried until Want drops it.
    for (const std::string& path : wanted_)
        if (std::none_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Path == path; }))
            return path;
    return {};
}

void TPreloadCache::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The worker holds the lock at all times except during the decode.
        workArrived_.wait(lock, [&] { return stop_ || !NextWork().empty(); });
        if (stop_) return;
        // During the quiet period the thread sleeps until quietUntil_ or a notify, then starts
        // over from the top, because Want may have moved quietUntil_ later or changed the list
        // meanwhile.
        if (std::chrono::steady_clock::now() < quietUntil_) {
            workArrived_.wait_until(lock, quietUntil_);
            continue;
        }
        const std::string path = NextWork();
        running_ = path;
        cancelRunning_ = false;
        log_.push_back(path);
        // The spare moves into the job, so only this decode can use it. Whatever the decoder
        // leaves in job.Spare returns through KeepSpare once the lock is held again.
        TPreloadJob job{cancelRunning_, std::move(spare_), cap_};
        lock.unlock();

        // The stamp is read before the file: a change during the decode shows as a later one.
        Entry entry{path, StampOf(path), {}, 0, false};
        bool stopped = false;
        try {
            entry.Picture = decoder_(path, job);
            entry.Bytes = PreloadedBytes(entry.Picture);
        } catch (const EAbort&) {
            stopped = true;
        } catch (...) {
            entry.Picture = {};
            entry.Failed = true;
        }
        std::unique_ptr<TBitmap> unused = std::move(job.Spare);

        lock.lock();
        running_.clear();
        KeepSpare(std::move(unused));
        // A stopped decode leaves nothing behind; a failed one is remembered, so that it is not
        // tried again while the file stays wanted.
        if (!stopped) Store(std::move(entry));
        // Cleared so that a stop aimed at this decode does not carry over to the next one.
        cancelRunning_ = false;
        workDone_.notify_all();
    }
}

void TPreloadCache::WaitIdle() {
    std::unique_lock lock(mutex_);
    // Idle means nothing is running and every wanted file already has an entry.
    workDone_.wait(lock, [&] { return stop_ || (running_.empty() && NextWork().empty()); });
}

bool TPreloadCache::Holds(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.Path == path && HoldsPicture(e.Picture); });
}

int64_t TPreloadCache::HeldBytes() const {
    std::lock_guard lock(mutex_);
    return HeldLocked();
}

std::vector<std::string> TPreloadCache::DecodeLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

} // namespace zapic
