/*
 * Tests the sync bridge, which brings worker-thread Synchronize calls into Qt's event loop, and
 * the Clipboard it offers on top of the Qt clipboard. Each test installs the bridge in SetUp.
 * TearDown clears the wake-up callback and the clipboard so that no test hands them on to the
 * next. The clipboard tests check that the program's own formats read back as written, that other
 * programs see them under desktop types, and that a picture set by another program arrives as a
 * DIB.
 */
#include "ui/sync_bridge.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <atomic>

#include "platform/thread.h"

namespace zapic {
namespace {

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { InstallSyncBridge(); }
    void TearDown() override {
        SetWakeMainThread({});
        SetClipboard(nullptr);
    }
};

class Worker : public TThread {
public:
    // Atomic because they are written on the worker thread and read by the loop on the main
    // thread.
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};

protected:
    void Execute() override {
        // The test expects Synchronize to return only after the call has run, so done is set only
        // once ranOnMain holds its answer.
        Synchronize([this] { ranOnMain = IsMainThread(); });
        done = true;
    }
};

TEST_F(BridgeTest, SynchronisedCallsRunFromTheQtEventLoop) {
    Worker worker;
    worker.Resume();
    // Only Qt's own event processing runs here; the bridge must bring the call to it.
    QElapsedTimer clock;
    clock.start();
    while (!worker.done && clock.elapsed() < 5000) QTest::qWait(5);
    ASSERT_TRUE(worker.done);
    EXPECT_TRUE(worker.ranOnMain);
    // Waits for the thread to end before the worker is destroyed at the end of the scope.
    worker.WaitFor();
}

TEST_F(BridgeTest, TheClipboardCarriesTextBitmapsAndRegisteredFormats) {
    TClipboard& clipboard = Clipboard();
    const uint32_t gif = RegisterClipboardFormat("GIF Image");
    const std::vector<uint8_t> gifBytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    // A 1 x 1, 24-bit packed DIB: info header and one padded row.
    std::vector<uint8_t> dib(40 + 4, 0);
    // The info header holds its size 40 at offset 0, width 1 at offset 4, height 1 at offset 8,
    // one plane at offset 12 and 24 bits per pixel at offset 14. The pixel's three bytes are
    // padded to a four-byte row.
    dib[0] = 40;
    dib[4] = 1;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 24;
    dib[40] = 0x11, dib[41] = 0x22, dib[42] = 0x33;

    clipboard.Clear();
    ASSERT_TRUE(clipboard.SetData(CF_TEXT, {'h', 'i', 0}));
    ASSERT_TRUE(clipboard.SetData(gif, gifBytes));
    ASSERT_TRUE(clipboard.SetData(CF_DIB, dib));
    EXPECT_EQ(clipboard.GetData(CF_TEXT), (std::vector<uint8_t>{'h', 'i', 0}));
    EXPECT_EQ(clipboard.GetData(gif), gifBytes);
    EXPECT_EQ(clipboard.GetData(CF_DIB), dib);
    EXPECT_TRUE(clipboard.HasFormat(gif));

    // Other programs see them under the desktop's types.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "hi");
    EXPECT_EQ(data->data("image/gif"), QByteArray("GIF89a\x01\x00\x01\x00", 10));
    const QByteArray bmp = data->data("image/bmp");
    // A BMP file puts its 14-byte file header in front of the 44 bytes of the DIB.
    ASSERT_EQ(bmp.size(), 14 + 44);
    EXPECT_TRUE(bmp.startsWith("BM"));
    // 14 bytes of file header plus 40 of info header gives offset 54.
    EXPECT_EQ(uint8_t(bmp[10]), 54); // pixels right after the info header
    QImage image;
    ASSERT_TRUE(image.loadFromData(bmp, "BMP"));
    // The DIB stores each pixel as blue, green, red, so the bytes 0x11, 0x22 and 0x33 read back
    // with red 0x33.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x33, 0x22, 0x11));

    clipboard.Clear();
    EXPECT_FALSE(clipboard.HasFormat(gif));
}

TEST_F(BridgeTest, APictureCopiedByAnotherProgramArrivesAsADib) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    QGuiApplication::clipboard()->setImage(image);
    auto dib = Clipboard().GetData(CF_DIB);
    ASSERT_TRUE(dib.has_value());
    ASSERT_GE(dib->size(), 40u);
    // Width and height sit at offsets 4 and 8 of the info header, and values below 256 fit in
    // their first byte.
    EXPECT_EQ((*dib)[4], 3);
    EXPECT_EQ((*dib)[8], 2);
}

} // namespace
} // namespace zapic
