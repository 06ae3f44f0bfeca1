#pragma once
// What every LittleCMS user of this program shares: one context whose errors are dropped
// (a damaged profile is reported by the caller as "no profile"), owners for profiles and
// transforms, and the check that a profile is sRGB and needs no conversion.
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <lcms2.h>

namespace zapic {

cmsContext ColorContext();

struct TProfileCloser {
    void operator()(void* p) const {
        if (p) cmsCloseProfile(p);
    }
};
using TProfileHandle = std::unique_ptr<void, TProfileCloser>;

struct TTransformDeleter {
    void operator()(void* t) const {
        if (t) cmsDeleteTransform(t);
    }
};
using TTransformHandle = std::unique_ptr<void, TTransformDeleter>;

TProfileHandle SRGBProfileHandle();

// Profiles that describe sRGB (most cameras and phones embed one): the same colorants and tone
// curves as the built-in sRGB profile, within a fraction of a level.
bool DescribesSRGB(cmsHPROFILE profile);

// The last few converters, by their profile bytes: building a transform costs far more than
// running it, and a picture folder seldom has more than a few profiles.
template <class Converter, size_t Capacity = 8>
class TConverterCache {
public:
    template <typename Make>
    std::shared_ptr<const Converter> Get(const std::string& key, Make make) {
        {
            std::lock_guard guard(lock_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->first == key) {
                    entries_.splice(entries_.begin(), entries_, it);
                    return it->second;
                }
        }
        std::shared_ptr<const Converter> made = make();
        std::lock_guard guard(lock_);
        entries_.emplace_front(key, made);
        if (entries_.size() > Capacity) entries_.pop_back();
        return made;
    }

private:
    std::mutex lock_;
    std::list<std::pair<std::string, std::shared_ptr<const Converter>>> entries_;
};

} // namespace zapic
