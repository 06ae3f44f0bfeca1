#include "ui/backing_store.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace zapic {

void PrepareBackingStore(QWidget& window) {
    if (!window.isWindow() || !window.isVisible()) return;
    QBackingStore* store = window.backingStore();
    if (!store || store->size() == window.size()) return;
    store->resize(window.size());
    // Qt repaints the whole window into a store it resized itself; the same for ours.
    window.update();
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    const auto* image = static_cast<const QImage*>(device);
    if (image->isNull()) return;
#ifdef MADV_POPULATE_WRITE
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = uintptr_t(image->constBits()) & ~(page - 1);
    const auto end = uintptr_t(image->constBits()) + uintptr_t(image->sizeInBytes());
    // Older kernels refuse the advice; painting then maps the pages as before.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

} // namespace zapic
