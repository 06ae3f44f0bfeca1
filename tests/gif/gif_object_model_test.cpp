// The object model: colour maps, frames and their bounds, versions, copying, palettes,
// registration, the clipboard and the sub-block writer.
#include <gtest/gtest.h>

#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_register.h"
#include "gif/gif_writer.h"
#include "gif_test_util.h"
#include "platform/clipboard.h"
#include "platform/picture.h"

namespace zapic::test {
namespace {

// Gathers the image's warning messages in order and checks that each one is reported at severity
// 1.
struct Warnings {
    std::vector<std::string> list;
    void Attach(TGIFImage& image) {
        // The handler captures this, so the Warnings object must outlive every report the image
        // makes.
        image.OnWarningReport = [this](TPersistent*, int severity, const std::string& m) {
            EXPECT_EQ(severity, 1);
            list.push_back(m);
        };
    }
};

// Returns the message of a thrown GIFException, or "" when f returns normally; any other exception
// passes through.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const GIFException& e) {
        return e.what();
    }
    return "";
}

TEST(GIFColorMap, ReserveRoundsCapacity) {
    // Capacity rounds up to a power of two with a floor of 16, and is held to 256, the most
    // entries a GIF table can have (300 gives 256).
    const std::pair<int, int> cases[] = {{10, 16}, {16, 16}, {17, 32}, {20, 32}, {33, 64}, {300, 256}};
    for (auto [n, capacity] : cases) {
        TGIFImage image;
        image.GlobalMap().Reserve(n);
        EXPECT_EQ(image.GlobalMap().EntryCapacity(), capacity) << n;
        EXPECT_EQ(image.GlobalMap().EntryCount(), 0);
    }
}

TEST(GIFColorMap, AppendFindRemove) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalMap();
    // AppendColor returns the new entry's index; a 257th colour throws ColorTableOverflow.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(map.AppendColor(RGB(uint8_t(i), 1, 2)), i);
    EXPECT_EQ(ErrorOf([&] { map.AppendColor(0); }), gifmsg::ColorTableOverflow);
    EXPECT_EQ(map.FindColor(RGB(7, 1, 2)), 7);
    EXPECT_EQ(map.FindColor(RGB(7, 7, 7)), -1);
    EXPECT_EQ(map.ColorAt(200), RGB(200, 1, 2));
    EXPECT_EQ(map.BitDepth(), 8);

    TGIFImage other;
    TGIFColorMap& dup = other.GlobalMap();
    // Entries 3 and 9 hold the same colour. FindColor returns the later one, and AppendColorOnce
    // returns that index instead of appending.
    for (int i = 0; i < 12; ++i) dup.AppendColor(i == 3 || i == 9 ? RGB(5, 5, 5) : RGB(uint8_t(i), 0, 0));
    EXPECT_EQ(dup.FindColor(RGB(5, 5, 5)), 9); // unsorted: the last match
    EXPECT_EQ(dup.AppendColorOnce(RGB(5, 5, 5)), 9);
    // Removing entry 9 shifts the later entries down, so the old entry 10 now reads at 9, and 3
    // becomes the only match.
    dup.RemoveColorAt(9);
    EXPECT_EQ(dup.FindColor(RGB(5, 5, 5)), 3);
    EXPECT_EQ(dup.EntryCount(), 11);
    EXPECT_EQ(dup.ColorAt(9), RGB(10, 0, 0));
    // After the removal there are 11 entries, so index 11 is out of range and throws rather than
    // warns.
    EXPECT_EQ(ErrorOf([&] { dup.RemoveColorAt(11); }), gifmsg::InvalidColorIndex);
}

TEST(GIFColorMap, ColorAtOutOfRange) {
    TGIFImage image;
    Warnings w;
    w.Attach(image);
    TGIFColorMap& map = image.GlobalMap();
    // On an empty map ColorAt throws. On a non-empty map an index past the end, here 7 of 4, only
    // warns and returns entry 0.
    EXPECT_EQ(ErrorOf([&] { map.ColorAt(0); }), gifmsg::ColorTableEmpty);
    for (int i = 0; i < 4; ++i) map.AppendColor(RGB(uint8_t(10 + i), 0, 0));
    // The warnings collected so far are cleared, so only the out-of-range read is checked.
    w.list.clear();
    EXPECT_EQ(map.ColorAt(7), RGB(10, 0, 0));
    EXPECT_EQ(w.list, std::vector<std::string>{gifmsg::InvalidColorIndex});
}

TEST(GIFColorMap, FileFormAndPalettes) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalMap();
    for (int i = 0; i < 3; ++i) map.AppendColor(RGB(1, 2, uint8_t(3 + i)));
    TMemoryStream out;
    map.WriteTable(out);
    // Entries are written as RGB triples and padded with black up to a power of two: 3 entries
    // become 4, 12 bytes.
    EXPECT_EQ(out.Bytes(), (Bytes{1, 2, 3, 1, 2, 4, 1, 2, 5, 0, 0, 0})); // padded to 4 entries
    TPaletteHandle palette = map.MakePaletteHandle();
    ASSERT_EQ(palette->EntryCount(), 3);
    EXPECT_EQ(palette->Entry(2), (TPaletteEntry{1, 2, 5, 4}));

    TGIFImage copy;
    copy.GlobalMap().TakePaletteHandle(palette.get());
    EXPECT_EQ(copy.GlobalMap().ColorAt(1), RGB(1, 2, 4));
    // A quad stores blue, green, red, so {9, 8, 7} reads back as RGB(7, 8, 9).
    TRGBQuad quads[2] = {{9, 8, 7, 0}, {3, 2, 1, 0}};
    copy.GlobalMap().TakeQuads(quads, 2);
    EXPECT_EQ(copy.GlobalMap().EntryCount(), 2);
    EXPECT_EQ(copy.GlobalMap().ColorAt(0), RGB(7, 8, 9));
    // Assign replaces the two quad entries with the three of the source map.
    copy.GlobalMap().Assign(map);
    EXPECT_EQ(copy.GlobalMap().EntryCount(), 3);
    EXPECT_EQ(copy.GlobalMap().ColorAt(2), RGB(1, 2, 5));
}

TEST(GIFFrame, RepositionAndPixels) {
    TGIFImage image;
    Warnings w;
    w.Attach(image);
    auto frame = std::make_unique<TGIFSubImage>(&image);
    TGIFSubImage& f = *frame;
    image.AddFrame(std::move(frame));

    // Repositioning on a 0 x 0 screen grows the screen to fit without any warning.
    f.Reposition(0, 0, 4, 3); // screen 0 x 0 grows silently
    EXPECT_TRUE(w.list.empty());
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 3);
    f.RowAt(1)[2] = 9;
    f.SetLeft(0);
    f.SetTop(0);
    // SetLeft and SetTop move the frame and keep its pixels.
    EXPECT_EQ(f.PixelAt(2, 1), 9); // moving keeps the pixels
    // A new width reallocates the pixels as 5 x 3 = 15 zeroed bytes. Because the screen is only 4
    // wide, it warns WidthTooSmall and then ExceedsScreen.
    f.SetWidth(5);
    EXPECT_EQ(f.PixelBytes(), 15u);
    EXPECT_EQ(f.PixelAt(2, 1), 0); // resizing gives fresh pixels
    EXPECT_EQ(w.list, (std::vector<std::string>{gifmsg::WidthTooSmall, gifmsg::ExceedsScreen}));
    // Coordinates are valid only for 0 <= x < width and 0 <= y < height, so x = 5 and y = -1 both
    // throw.
    EXPECT_EQ(ErrorOf([&] { f.PixelAt(5, 0); }), gifmsg::InvalidPixelCoordinates);
    EXPECT_EQ(ErrorOf([&] { f.PixelAt(0, -1); }), gifmsg::InvalidPixelCoordinates);

    w.list.clear();
    image.SetWidth(120);
    // 100 + 50 passes the 120-wide screen: the same two warnings are given, and the screen grows
    // to 150.
    f.Reposition(100, 0, 50, 3);
    EXPECT_EQ(image.Width(), 150);
    EXPECT_EQ(w.list, (std::vector<std::string>{gifmsg::WidthTooSmall, gifmsg::ExceedsScreen}));
    // The right and bottom edges are exclusive: left + width and top + height.
    EXPECT_EQ(f.FrameBounds(), Rect(100, 0, 150, 3));

    // The screen cannot shrink below a frame's extent: width 149 is under 150 and height 2 is
    // under 3.
    EXPECT_EQ(ErrorOf([&] { image.SetWidth(149); }), gifmsg::WidthTooSmall);
    EXPECT_EQ(ErrorOf([&] { image.SetHeight(2); }), gifmsg::HeightTooSmall);
    int changes = 0;
    image.OnChange = [&](void*) { ++changes; };
    // Setting the width the screen already has fires no change; a real change fires exactly one.
    image.SetWidth(150);
    EXPECT_EQ(changes, 0);
    image.SetWidth(160);
    EXPECT_EQ(changes, 1);
}

TEST(GIFFrame, TransparentIndexAndControlExtension) {
    TGIFImage image;
    Warnings w;
    w.Attach(image);
    auto owned = std::make_unique<TGIFSubImage>(&image);
    TGIFSubImage& f = *owned;
    image.AddFrame(std::move(owned));
    // The frame's extension list takes ownership; c stays a raw pointer that is valid until the
    // extension is deleted.
    auto gce = std::make_unique<TGIFGraphicControlExtension>(&f);
    TGIFGraphicControlExtension* c = gce.get();
    f.ExtensionItems().AddItem(std::move(gce));
    EXPECT_EQ(f.ControlExtension(), c);

    // With no colour table anywhere, any index is accepted as it is.
    c->SetTransparentIndex(200); // no colours anywhere: any value
    EXPECT_EQ(c->TransparentIndex(), 200);
    for (int i = 0; i < 4; ++i) image.GlobalMap().AppendColor(RGB(uint8_t(i), 0, 0));
    // With four global colours, 5 is out of range: the index becomes 0 and one warning is given.
    c->SetTransparentIndex(5);
    EXPECT_EQ(c->TransparentIndex(), 0);
    EXPECT_EQ(w.list, std::vector<std::string>{gifmsg::InvalidColorIndex});

    c->SetTransparencyOn(true);
    EXPECT_TRUE(f.IsTransparent());
    c->SetDisposalMethod(3);
    // Disposal method 3 sits in bits 2 to 4 (0x0C), and the transparency flag is bit 0.
    EXPECT_EQ(c->ControlBlock.PackedFields, 0x0D);
    // A graphic control extension requires version 89a.
    EXPECT_EQ(f.RequiredVersion(), gv89a);

    // Freeing the extension directly unlinks it from its frame.
    delete f.ExtensionItems().Extension(0);
    EXPECT_EQ(f.ExtensionItems().ItemCount(), 0);
    EXPECT_EQ(f.ControlExtension(), nullptr);
    EXPECT_FALSE(f.IsTransparent());
    EXPECT_EQ(f.RequiredVersion(), gv87a);
}

TEST(GIFImage, VersionsAndPackedFields) {
    TGIFImage image;
    EXPECT_EQ(image.FileVersion(), gvUnknown);
    TMemoryStream out;
    // With no frames the version is unknown, and saving throws before anything is written.
    EXPECT_EQ(ErrorOf([&] { image.SaveToStream(out); }), gifmsg::UnsupportedVersion);
    EXPECT_EQ(out.Size(), 0);

    auto owned = std::make_unique<TGIFSubImage>(&image);
    TGIFSubImage& f = *owned;
    image.AddFrame(std::move(owned));
    EXPECT_EQ(image.FileVersion(), gv87a);
    for (int i = 0; i < 4; ++i) image.GlobalMap().AppendColor(RGB(uint8_t(i), 0, 0));
    for (int i = 0; i < 256; ++i) f.LocalMap().AppendColor(RGB(0, uint8_t(i), 0));
    image.ScreenHeader().UpdatePackedFields();
    const uint8_t packed = image.ScreenHeader().ScreenDescriptor.PackedFields;
    EXPECT_EQ(packed & 0x80, 0x80);
    // The low three bits give the table size as 2^(n + 1): 4 entries are written as 1.
    EXPECT_EQ(packed & 7, 1);         // the global table as written: 4 entries
    // Colour resolution comes from the 256-entry local map, 8 bits, stored as 7.
    EXPECT_EQ((packed >> 4) & 7, 7);  // colour resolution of the widest map
    EXPECT_EQ(image.MaxBitDepth(), 8);

    f.Descriptor.PackedFields = 0x40 | 0x18; // interlaced, reserved bits
    f.UpdateDescriptorFlags();
    // With a local table, 0x80 marks it and 7 gives its 256 entries. The interlace bit 0x40 and
    // the reserved bits 0x18 are cleared.
    EXPECT_EQ(f.Descriptor.PackedFields, 0x87); // a local table: written non-interlaced
    f.LocalMap().Reset();
    f.Descriptor.PackedFields = 0x40 | 0x18 | 0x87;
    f.UpdateDescriptorFlags();
    // With no local table, the local flag and size bits are cleared, and the interlace and
    // reserved bits stay as they were.
    EXPECT_EQ(f.Descriptor.PackedFields, 0x58); // no local table: interlacing kept

    f.ExtensionItems().AddItem(std::make_unique<TGIFCommentExtension>(&f));
    EXPECT_EQ(image.FileVersion(), gv89a);
}

TEST(GIFImage, WritingPixelsEncodesThem) {
    TGIFImage image;
    image.GlobalMap().AppendColor(0);
    image.GlobalMap().AppendColor(0xFFFFFF);
    auto owned = std::make_unique<TGIFSubImage>(&image);
    owned->Reposition(0, 0, 2, 2);
    owned->AllocatePixels();
    owned->Pixels()[3] = 1;
    image.AddFrame(std::move(owned));
    TMemoryStream out;
    EXPECT_EQ(ErrorOf([&] { image.SaveToStream(out); }), "");
    TGIFImage back;
    ASSERT_EQ(Load(back, out.Bytes()).error, "");
    ASSERT_EQ(back.FrameCount(), 1);
    EXPECT_EQ(Bytes(back.Frame(0).Pixels(), back.Frame(0).Pixels() + 4), (Bytes{0, 0, 0, 1}));
}

Bytes TwoFrameFile() {
    // A 3 x 2 screen whose header gives a 4-entry global table, one comment extension, and two
    // frames.
    Bytes b = Header(3, 2, 2);
    Append(b, GraphicControl(0x05, 7, 2));
    Append(b, {0x21, 0xFE, 2, 'h', 'i', 0});
    Append(b, Descriptor(0, 0, 3, 2));
    CodePacker p;
    // The minimum code size is 2: clear 4 and pixels 1, 2, 3 use 3 bits. After the third code the
    // next entry reaches 8, so pixels 0, 1, 2 and end 5 use 4 bits, for the pixels 1, 2, 3, 0, 1,
    // 2.
    p.Put(4, 3).Put(1, 3).Put(2, 3).Put(3, 3).Put(0, 4).Put(1, 4).Put(2, 4).Put(5, 4);
    Append(b, ImageData(2, p.Finish()));
    Append(b, Descriptor(1, 1, 1, 1));
    // A 1 x 1 frame at (1, 1): clear, pixel 3 and end, all in 3 bits.
    Append(b, ImageData(2, CodePacker().Put(4, 3).Put(3, 3).Put(5, 3).Finish()));
    b.push_back(0x3B);
    return b;
}

TEST(GIFImage, AssignCopiesFramesAndSomeOptions) {
    TGIFImage source;
    ASSERT_EQ(Load(source, TwoFrameFile()).error, "");
    source.DrawFlags = 0x0101;
    source.ReductionMethod = 2;
    source.ReductionDepth = 4;
    source.SpeedPercent = 50;
    source.PixelCoding = TGIFPixelCoding::pcRLE;
    int sourceWarnings = 0;
    source.OnWarningReport = [&](TPersistent*, int, const std::string&) { ++sourceWarnings; };

    TGIFImage copy;
    copy.Assign(source);
    // The copy is expected to equal itself but not its source.
    EXPECT_FALSE(copy.Equals(source));
    EXPECT_TRUE(copy.Equals(copy));
    ASSERT_EQ(copy.FrameCount(), 2);
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_EQ(copy.GlobalMap().EntryCount(), 4);
    EXPECT_EQ(copy.DrawFlags, 0x0101);
    EXPECT_EQ(copy.ReductionMethod, 2);
    // DrawFlags and ReductionMethod carry over, but ReductionDepth, SpeedPercent and PixelCoding
    // come back as 8, 100 and LZW. The event handlers are not copied.
    EXPECT_EQ(copy.ReductionDepth, 8);
    EXPECT_EQ(copy.SpeedPercent, 100);
    EXPECT_EQ(copy.PixelCoding, TGIFPixelCoding::pcLZW);
    EXPECT_FALSE(copy.OnWarningReport);
    EXPECT_FALSE(copy.OnProgress);

    TGIFSubImage& f = copy.Frame(0);
    EXPECT_EQ(Bytes(f.Pixels(), f.Pixels() + 6), (Bytes{1, 2, 3, 0, 1, 2}));
    ASSERT_EQ(f.ExtensionItems().ItemCount(), 2);
    ASSERT_NE(f.ControlExtension(), nullptr);
    // The extensions are copied as new objects, not shared with the source frame.
    EXPECT_NE(f.ControlExtension(), source.Frame(0).ControlExtension());
    EXPECT_EQ(f.ControlExtension()->DelayTime(), 7);
    EXPECT_TRUE(f.IsTransparent());
    EXPECT_EQ(copy.Frame(1).FrameBounds(), Rect(1, 1, 2, 2));
    EXPECT_EQ(copy.Frame(1).PixelAt(0, 0), 3);
}

TEST(GIFImage, Palettes) {
    {
        TGIFImage image;
        EXPECT_EQ(image.Palette(), nullptr);
        EXPECT_TRUE(image.Empty());
    }
    {
        TGIFImage image;
        ASSERT_EQ(Load(image, TwoFrameFile()).error, "");
        const TPalette* p = image.Palette();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->EntryCount(), 4);
        // A second call returns the same cached object; appending a colour drops the cache, so the
        // next call builds five entries.
        EXPECT_EQ(image.Palette(), p); // cached
        image.GlobalMap().AppendColor(RGB(1, 2, 3));
        EXPECT_EQ(image.Palette()->EntryCount(), 5); // the change dropped the cache
    }
    {
        // No colour table anywhere: the question goes round between image and frame.
        Bytes b = Header(1, 1, 0);
        Append(b, Descriptor(0, 0, 1, 1));
        Append(b, ImageData(2, CodePacker().Put(4, 3).Put(1, 3).Put(5, 3).Finish()));
        TGIFImage image;
        ASSERT_EQ(Load(image, b).error, "");
        // Without any table, Palette throws NoColorTable. Once the frame has a local map, the
        // palette comes from that map.
        EXPECT_EQ(ErrorOf([&] { image.Palette(); }), gifmsg::NoColorTable);
        image.Frame(0).LocalMap().AppendColor(RGB(9, 9, 9));
        ASSERT_NE(image.Palette(), nullptr);
        EXPECT_EQ(image.Palette()->Entry(0).peRed, 9);
    }
}

TEST(GIFImage, RegisteredWithThePicture) {
    RegisterGIFImage();
    const TFileFormat* format = TPicture::FindFileFormat("gif");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->description, "GIF Image");
    // The file lookup ignores case: the ".GIF" suffix still creates a TGIFImage.
    EXPECT_NE(dynamic_cast<TGIFImage*>(TPicture::CreateGraphicForFile("x/some.GIF").get()), nullptr);
    EXPECT_EQ(GetClipboardFormatName(GIFClipboardFormat()), "GIF Image");
    EXPECT_NE(TPicture::FindClipboardFormat(GIFClipboardFormat()), nullptr);
}

TEST(GIFImage, Clipboard) {
    // The clipboard is replaced by an in-memory one, and SetClipboard hands back the old one,
    // which is restored at the end.
    auto previous = SetClipboard(std::make_unique<TMemoryClipboard>());
    TGIFImage image;
    image.SaveToClipboardFormat(); // empty: nothing
    EXPECT_FALSE(Clipboard().HasFormat(GIFClipboardFormat()));

    Bytes commentOnly = Header(2, 2, 2);
    // A file with only a comment extension loads as one frame with no pixels, and that frame
    // carries the comment through the clipboard.
    Append(commentOnly, {0x21, 0xFE, 3, 'c', 'l', 'p', 0, 0x3B});
    ASSERT_EQ(Load(image, commentOnly).error, "");
    image.SaveToClipboardFormat();
    TGIFImage pasted;
    pasted.LoadFromClipboardFormat(GIFClipboardFormat(), nullptr);
    ASSERT_EQ(pasted.FrameCount(), 1);
    auto* comment = dynamic_cast<TGIFCommentExtension*>(pasted.Frame(0).ExtensionItems().Extension(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->TextLines, std::vector<std::string>{"clp"});

    Bytes data{1, 2, 3};
    // Data offered under a format other than the GIF one throws EInvalidGraphic.
    EXPECT_THROW(pasted.LoadFromClipboardFormat(CF_TEXT, &data), EInvalidGraphic);
    // When the clipboard refuses writes, the store fails with ClipboardStoreFailed.
    static_cast<TMemoryClipboard&>(Clipboard()).SetRefuseWrites(true);
    EXPECT_EQ(ErrorOf([&] { image.SaveToClipboardFormat(); }), gifmsg::ClipboardStoreFailed);
    SetClipboard(std::move(previous));
}

TEST(GIFWriter, SubBlocks) {
    struct Case {
        size_t total;
        std::vector<int64_t> writes; // sizes of the target's writes
    } cases[] = {{0, {}}, {254, {255}}, {255, {256}}, {300, {256, 46}}, {510, {256, 256}}};
    class Recorder : public TMemoryStream {
    public:
        int64_t Write(const void* b, int64_t n) override {
            sizes.push_back(n);
            return TMemoryStream::Write(b, n);
        }
        std::vector<int64_t> sizes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        Recorder target;
        {
            // The writer sends its last partial block only when it is destroyed at the end of this
            // scope, so the sizes are checked after the scope.
            TGIFWriter writer(target);
            for (size_t i = 0; i < c.total; ++i) {
                uint8_t b = uint8_t(i);
                EXPECT_EQ(writer.Write(&b, 1), 1);
            }
        }
        EXPECT_EQ(target.sizes, c.writes);
        // Byte 256 is the second block's length, 45, and byte 257 is its first payload byte, input
        // byte 255.
        if (c.total == 300) {
            EXPECT_EQ(target.Bytes()[0], 255);
            EXPECT_EQ(target.Bytes()[256], 45);
            EXPECT_EQ(target.Bytes()[257], uint8_t(255));
        }
    }
    TMemoryStream target;
    // A plain TGIFStream throws on Read, Write and Seek.
    TGIFStream plain(target);
    uint8_t b = 0;
    EXPECT_THROW(plain.Write(&b, 1), Exception);
    EXPECT_THROW(plain.Read(&b, 1), Exception);
    try {
        plain.Seek(0, TSeekOrigin::soBeginning);
    } catch (const GIFException&) {
        ADD_FAILURE() << "not a codec error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
}

} // namespace
} // namespace zapic::test

namespace zapic::test {
namespace {

TEST(GIFImage, PalettesOnAPaletteDisplayAreTheCube) {
    TGIFImage image;
    ASSERT_EQ(Load(image, Header(1, 1, 2)).error, "");
    image.GlobalMap().AppendColor(RGB(1, 2, 3));
    // The palette-device setting applies to the whole process, so it is switched back off at the
    // end. On such a device, SetPalette(nullptr) leaves the image dithering with a 216-entry
    // palette rather than its own one entry.
    SetPaletteDevice(true);
    image.SetPalette(nullptr);
    EXPECT_TRUE(image.ShouldDither());
    ASSERT_NE(image.Palette(), nullptr);
    EXPECT_EQ(image.Palette()->EntryCount(), 216);
    // With dfDither cleared, ShouldDither is false even on a palette device.
    image.DrawFlags &= uint16_t(~dfDither);
    EXPECT_FALSE(image.ShouldDither());
    SetPaletteDevice(false);
}

} // namespace
} // namespace zapic::test
