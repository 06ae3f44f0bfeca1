#pragma once
// How many times a file is opened while some work runs, as the kernel reports it (inotify).
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace zapic::test {

// Opens of `path` while `work` runs; -1 when the file cannot be watched.
template <class F>
int OpensOf(const std::string& path, F work) {
    const int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0) return -1;
    if (inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0) {
        close(watch);
        return -1;
    }
    work();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->mask & IN_OPEN) ++opens;
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    return opens;
}

} // namespace zapic::test
