/*
 * Tests the about box and the version-info component behind it. Each about-box test builds the
 * whole window set through test::Program and takes the box from its forms. The tests check that
 * the box's named children exist, that its texts come from the language table and the version
 * data, and that hovering the link toggles its underline. They also check that a click on the link
 * reaches the program's services and that OK hides the box so the same instance comes back. The
 * version tests look values up by key, query the raw version data by path, and link controls that
 * are then filled from it.
 */
#include "mainwindow/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "mainwindow/main_form.h"
#include "mainwindow/version_info.h"
#include "tests/mainwindow/app_fixtures.h"

namespace zapic {
namespace {

// Sends a mouse move with no buttons held straight to the widget at local point (2, 2), so its
// hover handling runs without a real cursor; sendEvent delivers at once, so the result can be
// checked right after the call.
void MoveOnto(QWidget* widget) {
    QPointF at(2, 2);
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST(AboutBoxTest, ShowsTheProductVersionAndItsTranslatedTexts) {
    test::Program p;
    TAboutBox& box = *p.windows->Forms().AboutBox;
    // Every name in the list must resolve to a child object of the box, and a missing one fails
    // with its name printed beside it.
    for (const char* name : {"Shape1", "Image2", "Label11", "Label12", "StaticText1", "version", "Label1", "Bevel1",
                             "Label4", "Label5", "Button1", "VersionInfo1"})
        EXPECT_NE(box.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(box.Label5->text(), "2.4");
    EXPECT_EQ(box.Label4->text(), "Version:");
    // The title and button texts are compared with GetLangText entries, so they are tied to the
    // language table as well as to fixed English strings.
    EXPECT_EQ(box.windowTitle(), p.form().GetLangText(26));
    EXPECT_EQ(box.windowTitle(), "About Zapic");
    // UI text 25 is "Programming && Graphics:", shown with one ampersand.
    EXPECT_EQ(box.version->text(), "Programming & Graphics:");
    EXPECT_EQ(box.Button1->text(), p.form().GetLangText(98));
    // The box keeps a fixed 288 x 218 size and is not modal, so the main window stays usable while
    // it is open.
    EXPECT_EQ(box.size(), QSize(288, 218));
    EXPECT_FALSE(box.isModal());
}

TEST(AboutBoxTest, TheLinkIsUnderlinedOnlyUntilTheMouseReachesTheFreeSurface) {
    test::Program p;
    TAboutBox& box = *p.windows->Forms().AboutBox;
    box.show();
    EXPECT_FALSE(box.StaticText1->font().underline());
    MoveOnto(box.StaticText1);
    EXPECT_TRUE(box.StaticText1->font().underline());
    // Moving over another child leaves the underline on; only a move reported on the box itself
    // clears it, as the next step shows.
    MoveOnto(box.Label11); // a label is not the box's surface
    EXPECT_TRUE(box.StaticText1->font().underline());
    MoveOnto(&box);
    EXPECT_FALSE(box.StaticText1->font().underline());
}

TEST(AboutBoxTest, TheLinkOpensTheWholeAddressAndOkOnlyHides) {
    test::Program p;
    TAboutBox& box = *p.windows->Forms().AboutBox;
    // The box is opened through the main form's About1 action, the way a user opens it.
    p.form().About1->trigger();
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.StaticText1->text(), QString::fromLatin1(kMakerAddress));
    // All of the address can be read: the link is not cut at either end.
    EXPECT_GE(box.StaticText1->contentsRect().width(),
              box.StaticText1->fontMetrics().horizontalAdvance(box.StaticText1->text()));
    // The link must lie between x 64 and a right edge at 280, inside the box's 288-pixel width.
    EXPECT_GE(box.StaticText1->x(), 64);
    EXPECT_LE(box.StaticText1->geometry().right(), 280);
    QTest::mouseClick(box.StaticText1, Qt::LeftButton);
    // The fake services record the opened address instead of opening it, so a count of exactly one
    // proves that the logo click adds nothing.
    EXPECT_EQ(p.services.Opened, std::vector<QString>{QString::fromLatin1(kMakerAddress)});
    QTest::mouseClick(box.Image2, Qt::LeftButton); // the logo has no action
    EXPECT_EQ(p.services.Opened.size(), 1u);

    // OK only hides the box, so triggering About1 again shows the same object that the forms still
    // point to.
    box.Button1->click();
    EXPECT_FALSE(box.isVisible());
    p.form().About1->trigger();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(p.windows->Forms().AboutBox, &box);
}

TEST(AboutBoxTest, LabelCaptionsFollowThePlatformsAmpersandRules) {
    struct Row {
        const char* caption;
        const char* shown;
    } rows[] = {{"Programming && Graphics:", "Programming & Graphics:"}, {"&OK", "OK"}, {"a&&&b", "a&b"},
                {"end&", "end"}, {"plain", "plain"}};
    // Each row traces the rule: "&&" becomes one "&", a lone "&" is dropped, so "&OK" shows "OK"
    // and "a&&&b" gives "a&b", and a trailing "&" vanishes.
    for (const Row& row : rows) EXPECT_EQ(LabelCaption(row.caption), row.shown) << row.caption;
}

TEST(VersionInfoTest, ReadsTheProgramsVersionDataByKey) {
    QWidget owner;
    // Built with only an owner, the component reads the program's own version data, unlike the one
    // built with nullptr further down.
    TVersionInfo info(&owner);
    struct Row {
        const char* key;
        const char* value;
    } rows[] = {{"ProductVersion", "2.4"},  {"FileVersion", "2.4.0.0"}, {"ProductName", "Zapic"},
                {"CompanyName", "Holmvarde"}, {"productversion", "2.4"}, {"LegalCopyRight", "Copyright (C) Holmvarde"},
                {"NoSuchKey", ""},          {"", ""}};
    // Keys match in any case, and an unknown key or an empty one gives an empty string rather than
    // failing.
    for (const Row& row : rows) EXPECT_EQ(info.GetVersionString(row.key), row.value) << row.key;
    EXPECT_FALSE(info.GetVersionString("FileDescription").isEmpty());

    const TVersionData& data = ProgramVersionData();
    EXPECT_EQ(data.Translation, 0x04E40409u);
    EXPECT_EQ((std::vector<int>(data.FileVersion, data.FileVersion + 4)), (std::vector<int>{2, 4, 0, 0}));
    // The block name in the path matches in either case, while a path to another block or to
    // VarFileInfo gives a result that tests false.
    EXPECT_EQ(VerQueryString(data, "\\StringFileInfo\\040904e4\\ProductVersion"), "2.4");
    EXPECT_EQ(VerQueryString(data, "\\StringFileInfo\\040904E4\\ProductVersion"), "2.4");
    EXPECT_FALSE(VerQueryString(data, "\\StringFileInfo\\040704e4\\ProductVersion"));
    EXPECT_FALSE(VerQueryString(data, "\\VarFileInfo\\ProductVersion"));
}

TEST(VersionInfoTest, LinkedControlsShowTheirKeysAndForgetDestroyedControls) {
    QWidget owner;
    TVersionInfo info(&owner);
    auto* name = new QLabel("ProductName", &owner);
    auto* edit = new QLineEdit(&owner);
    auto* frame = new QFrame(&owner); // neither caption nor text: left alone
    info.SetCtlProductName(name);
    info.SetCtlCompanyName(edit);
    // A control is filled only when it has a caption or text to set, which a QFrame lacks.
    info.SetCtlFileDescription(frame);
    EXPECT_EQ(name->text(), "Zapic");
    EXPECT_EQ(edit->text(), "Holmvarde");

    delete name;
    // Deleting a linked control must clear its link, and setting a new link, which refreshes every
    // link, must skip the freed one.
    EXPECT_EQ(info.Control(TVersionInfo::viProductName), nullptr);
    info.SetCtlFileVersion(new QLabel(&owner)); // updating all links must not touch the freed one
    EXPECT_EQ(info.Control(TVersionInfo::viCompanyName), edit);

    // Without version data the controls keep their captions.
    TVersionInfo none(&owner, nullptr);
    auto* label = new QLabel("ProductVersion", &owner);
    none.SetCtlProductVersion(label);
    EXPECT_EQ(label->text(), "ProductVersion");
    EXPECT_EQ(none.GetVersionString("ProductVersion"), "");
}

} // namespace
} // namespace zapic
