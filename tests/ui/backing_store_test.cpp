// A window whose backing store is made ahead of Qt, in its resize event: it has the window's new
// size at once, and what the window shows after the next paint is the window as it draws itself.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "ui/backing_store.h"

namespace zapic {
namespace {

class PreparedWindow : public QWidget {
public:
    PreparedWindow() {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 7, 7, 7);
        for (QColor colour : {QColor(200, 30, 30), QColor(30, 160, 60)}) {
            auto* part = new QWidget(this);
            part->setAutoFillBackground(true);
            QPalette palette = part->palette();
            palette.setColor(QPalette::Window, colour);
            part->setPalette(palette);
            layout->addWidget(part);
        }
    }
    int prepared = 0;

protected:
    void resizeEvent(QResizeEvent* event) override {
        PrepareBackingStore(*this);
        if (backingStore() && backingStore()->size() == size()) ++prepared;
        QWidget::resizeEvent(event);
    }
};

TEST(BackingStoreTest, AGrownWindowHasItsStoreAtOnceAndPaintsAllOfIt) {
    PreparedWindow window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QSize size : {QSize(400, 300), QSize(401, 90), QSize(160, 120)}) {
        SCOPED_TRACE(size.width());
        const int before = window.prepared;
        window.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }));
        EXPECT_GT(window.prepared, before) << "the store has the new size in the resize event";
        const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        auto shown = [&] {
            auto* device = window.backingStore()->paintDevice();
            if (device->devType() != int(QInternal::Image)) return QImage();
            return static_cast<QImage*>(device)->copy(QRect(QPoint(0, 0), size)).convertToFormat(QImage::Format_RGB32);
        };
        // Once the paint that follows the resize has run, the store holds the window as drawn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == drawn; }));
        EXPECT_EQ(shown().pixelColor(size.width() - 10, size.height() - 10), QColor(30, 160, 60));
    }
}

} // namespace
} // namespace zapic
