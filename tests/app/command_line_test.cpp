/*
 * Checks how the command line is read: which argument lists ask only for help or version text,
 * which picture is taken, and which options are refused. Each case goes through AsksOnlyForText
 * first, and ReadCommandLine reads it only when it does not ask for text alone.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace zapic {
namespace {

// Gives ReadCommandLine its texts by number; any other number yields an empty string.
QString English(int number) {
    switch (number) {
    case 476:
        return QStringLiteral("An image viewer.");
    case 477:
        return QStringLiteral("The picture to show at start.");
    case 478:
        return QStringLiteral("picture");
    default:
        return {};
    }
}

TEST(CommandLine, OnePictureAtMostAndOptionsThatAreNotOnesAreRefused) {
    struct Case {
        QStringList arguments;
        bool textOnly;
        const char* picture;
        bool refused;
    } cases[] = {
        {{"zapic"}, false, "", false},
        {{"zapic", "/p/a.jpg"}, false, "/p/a.jpg", false},
        {{"zapic", "a.jpg", "b.jpg"}, false, "a.jpg", false},
        {{"zapic", "--help"}, true, "", false},
        {{"zapic", "a.jpg", "-v"}, true, "a.jpg", false},
        {{"zapic", "--version"}, true, "", false},
        // After "--" a file may be named like an option.
        {{"zapic", "--", "--help"}, false, "--help", false},
        {{"zapic", "--", "-photo.jpg"}, false, "-photo.jpg", false},
        {{"zapic", "--bogus"}, false, "", true},
        {{"zapic", "-x", "a.jpg"}, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(AsksOnlyForText(c.arguments), c.textOnly);
        // Text-only cases such as "a.jpg -v" are never read, so their picture column is not
        // checked.
        if (c.textOnly) continue;
        const TCommandLine read = ReadCommandLine(c.arguments, English);
        EXPECT_EQ(read.Picture, QString::fromUtf8(c.picture));
        EXPECT_EQ(!read.Error.isEmpty(), c.refused) << read.Error.toStdString();
    }
}

} // namespace
} // namespace zapic
