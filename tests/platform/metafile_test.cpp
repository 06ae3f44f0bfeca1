/*
 * Checks that TMetafile tells enhanced metafiles, plain WMF and placeable WMF apart from other
 * bytes, yet refuses each with its own EInvalidGraphic message. Unrecognised or empty input gets a
 * generic message instead. After every failed load the metafile must stay empty, with Enhanced()
 * matching the expected kind, and saving an empty metafile must throw as well.
 */
#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/metafile.h"
#include "platform/stream.h"

using namespace zapic;

TEST(Metafile, RecognisedMetafilesAreRefusedWithAClearMessage) {
    std::vector<uint8_t> emf(88, 0);
    emf[0] = 1;                                                 // EMR_HEADER
    emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F'; // signature
    std::vector<uint8_t> wmf = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    std::vector<uint8_t> placeable = {0xD7, 0xCD, 0xC6, 0x9A};
    // The placeable prefix is padded to 22 bytes and then followed by the plain WMF bytes, so it
    // differs from the plain case only by that prefix.
    placeable.resize(22, 0);
    placeable.insert(placeable.end(), wmf.begin(), wmf.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
        bool enhanced;
    } cases[] = {
        {"enhanced", emf, "Enhanced metafiles (EMF) cannot be shown by this program", true},
        {"plain WMF", wmf, "Windows metafiles (WMF) cannot be shown by this program", false},
        {"placeable WMF", placeable, "Windows metafiles (WMF) cannot be shown by this program", false},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "Invalid metafile", true},
        {"nothing", {}, "Invalid metafile", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile metafile;
        TMemoryStream in(c.bytes);
        try {
            metafile.LoadFromStream(in);
            // Reached only when LoadFromStream returns without throwing, which every case here
            // counts as a failure.
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Both WMF cases expect false here; the enhanced, text and empty cases all expect true.
        EXPECT_EQ(metafile.Enhanced(), c.enhanced);
        EXPECT_TRUE(metafile.Empty());
    }
    TMemoryStream out;
    EXPECT_THROW(TMetafile().SaveToStream(out), EInvalidGraphic);
}
