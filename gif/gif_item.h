#pragma once
// The base of every part of a GIF file, and the owning list that holds such parts.
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_types.h"
#include "platform/graphic.h"

namespace zapic {

class TStream;
class TGIFImage;

class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFImage* owner) : ownerImage_(owner) {}
    ~TGIFItem() override = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    TGIFImage* OwnerImage() const { return ownerImage_; }

    virtual int RequiredVersion() const { return gv87a; }
    virtual void ReportWarning(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    // Whole files: written beside the target and renamed over it.
    virtual void SaveToPath(const std::string& fileName);
    virtual void LoadFromPath(const std::string& fileName);

    const char* ClassName() const override { return "TGIFItem"; }

protected:
    TGIFImage* ownerImage_;
};

class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFImage* owner) : ownerImage_(owner) {}
    ~TGIFList() override { ClearItems(); }
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    TGIFImage* OwnerImage() const { return ownerImage_; }

    TGIFItem* ItemAt(int index) const { return items_.at(size_t(index)).get(); }
    int ItemCount() const { return int(items_.size()); }
    void AddItem(std::unique_ptr<TGIFItem> item);
    void InsertItem(int index, std::unique_ptr<TGIFItem> item);
    // Takes the item out of the list, then frees it.
    void DeleteItem(int index);
    void ClearItems();
    // Takes the item out without freeing it; used by items that are being destroyed.
    void RemoveItem(TGIFItem* item);
    int IndexOf(const TGIFItem* item) const;

    virtual void ReportWarning(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream);

    const char* ClassName() const override { return "TGIFList"; }

protected:
    TGIFImage* ownerImage_;
    std::vector<std::unique_ptr<TGIFItem>> items_;
};

} // namespace zapic
