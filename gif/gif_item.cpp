/*
 * Reports warnings, writes and reads whole files for one GIF part, and keeps the owning list of
 * such parts. Items and lists both pass warnings to their owning image when they have one and drop
 * them otherwise. The list owns its items through unique pointers: deleting frees an item, while
 * removing only unlists it.
 */
#include "gif/gif_item.h"

#include <algorithm>

#include "gif/gif_image.h"
#include "platform/stream.h"

namespace zapic {

void TGIFItem::ReportWarning(int severity, const std::string& message) {
    if (ownerImage_) ownerImage_->ReportWarning(this, severity, message);
}

// A failed save abandons the stream before rethrowing, so Commit is reached only after the whole
// item was written.
void TGIFItem::SaveToPath(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    try {
        SaveToStream(stream);
    } catch (...) {
        stream.Abandon();
        throw;
    }
    stream.Commit();
}

void TGIFItem::LoadFromPath(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGIFList::AddItem(std::unique_ptr<TGIFItem> item) { items_.push_back(std::move(item)); }

void TGIFList::InsertItem(int index, std::unique_ptr<TGIFItem> item) {
    // The index is clamped: -3 inserts at the front, and 99 in a two-item list appends.
    items_.insert(items_.begin() + std::clamp(index, 0, ItemCount()), std::move(item));
}

void TGIFList::DeleteItem(int index) {
    // at() throws for a bad index before anything changes; the item is moved out and unlisted
    // first, so while it is destroyed the list no longer holds it.
    std::unique_ptr<TGIFItem> item = std::move(items_.at(size_t(index)));
    items_.erase(items_.begin() + index);
    item.reset();
}

void TGIFList::ClearItems() {
    while (!items_.empty()) DeleteItem(0);
}

void TGIFList::RemoveItem(TGIFItem* item) {
    auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
    if (it == items_.end()) return;
    (void)it->release();
    items_.erase(it);
}

int TGIFList::IndexOf(const TGIFItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

void TGIFList::ReportWarning(int severity, const std::string& message) {
    if (ownerImage_) ownerImage_->ReportWarning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    for (auto& item : items_) item->SaveToStream(stream);
}

} // namespace zapic
