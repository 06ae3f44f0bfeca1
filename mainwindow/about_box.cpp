/*
 * Builds the About dialog with fixed positions and fallback captions. FormCreate then swaps in the
 * language library's texts and centres the box on its screen. The address label is the only link:
 * an event filter on it underlines it when the mouse moves over it, and opens the address on a
 * left-button release inside it. Mouse moves over the dialog's own surface remove the underline
 * again.
 */
#include "mainwindow/about_box.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "mainwindow/main_form.h"
#include "mainwindow/version_info.h"
#include "ui/program_icons.h"
#include "ui/services.h"

namespace zapic {

namespace {
// Sets the object name and returns the same pointer, so creation, naming and assignment fit in one
// expression.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Every label made here is 16 pixels high and centred horizontally in the given width.
QLabel* centredLabel(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* label = named(new QLabel(caption, parent), name);
    label->setGeometry(x, y, w, 16);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A move over a label is not a move over the box's free surface.
    label->setAttribute(Qt::WA_NoMousePropagation);
    return label;
}
} // namespace

// Walks the caption once. An ampersand followed by a character is skipped and that character is
// kept, so "&&" yields "&" and "&OK" yields "OK". A lone ampersand at the end is dropped.
QString LabelCaption(const QString& caption) {
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        else if (caption[i] == QLatin1Char('&')) continue;
        shown += caption[i];
    }
    return shown;
}

// FormCreate runs last because it writes into widgets that must all exist by then.
TAboutBox::TAboutBox(TForms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("AboutBox"));
    setModal(false);
    setWindowTitle(QStringLiteral("About..."));
    setFixedSize(288, 218);
    // Tracking delivers moves with no button held to the dialog; those moves are what clear the
    // link's underline.
    setMouseTracking(true);

    // A black strip down the left edge, behind the icon.
    Shape1 = named(new QFrame(this), "Shape1");
    Shape1->setGeometry(8, 8, 48, 201);
    Shape1->setAutoFillBackground(true);
    Shape1->setStyleSheet(QStringLiteral("background-color: black;"));

    Image2 = named(new QLabel(this), "Image2");
    Image2->setGeometry(8, 8, 48, 48);
    Image2->setScaledContents(true);
    Image2->setPixmap(ProgramIcon("MAINICON").pixmap(48, 48));
    Image2->setToolTip(QStringLiteral("Click Here to go to Holmvarde on The WWW"));

    Label11 = centredLabel(this, "Label11", QStringLiteral("Holmvarde Zapic"), 64, 16, 217);
    Label12 = centredLabel(this, "Label12", QStringLiteral("Copyright \u00A9 Holmvarde"), 64, 32, 217);

    StaticText1 = named(new QLabel(QString::fromLatin1(kMakerAddress), this), "StaticText1");
    // As wide as the address, so that all of it shows and only it is a link, centred over the
    // text column like the labels above.
    const int linkWidth = std::min(217, StaticText1->fontMetrics().horizontalAdvance(StaticText1->text()) + 6);
    // Example: if the address measures 150 pixels, linkWidth is 156 and the label starts at 64 +
    // (217 − 156) / 2 = 64 + 30 = 94.
    StaticText1->setGeometry(64 + (217 - linkWidth) / 2, 72, linkWidth, 17);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setCursor(Qt::PointingHandCursor);
    StaticText1->setToolTip(QStringLiteral("Holmvarde Online"));
    StaticText1->setMouseTracking(true);
    // A dark blue text colour marks this label alone as the link.
    QPalette linkPalette = StaticText1->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 160));
    StaticText1->setPalette(linkPalette);
    // The dialog sees this label's events before the label does; see eventFilter.
    StaticText1->installEventFilter(this);

    // LabelCaption turns the doubled ampersand into a single shown one.
    version = centredLabel(this, "version", LabelCaption(QStringLiteral("Programming && Graphics:")), 64, 112, 217);
    Label1 = centredLabel(this, "Label1", QStringLiteral("The Zapic developers"), 64, 128, 217);

    Bevel1 = named(new QFrame(this), "Bevel1");
    Bevel1->setGeometry(64, 168, 217, 9);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    Label4 = named(new QLabel(QStringLiteral("Version:"), this), "Label4");
    Label4->setGeometry(64, 192, 49, 16);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Like the centred labels, these keep their mouse moves from reaching the dialog's surface.
    Label4->setAttribute(Qt::WA_NoMousePropagation);
    Label5 = named(new QLabel(QStringLiteral("ProductVersion"), this), "Label5");
    Label5->setGeometry(115, 192, 90, 16);
    Label5->setAttribute(Qt::WA_NoMousePropagation);

    Button1 = named(new QPushButton(QStringLiteral("&OK"), this), "Button1");
    Button1->setGeometry(208, 184, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    VersionInfo1 = new TVersionInfo(this);
    VersionInfo1->SetCtlProductVersion(Label5);

    FormCreate();
}

// Reads UI texts by number through the main form, so forms_.MainForm must already be set. Text 25
// goes through LabelCaption, like its fallback, so its ampersands show the way the platform shows
// them.
void TAboutBox::FormCreate() {
    TMainForm& main = *forms_.MainForm;
    version->setText(LabelCaption(main.GetLangText(25)));
    Image2->setToolTip(main.GetLangText(479));
    StaticText1->setToolTip(main.GetLangText(480));
    Label1->setText(main.GetLangText(481));
    setWindowTitle(main.GetLangText(26));
    Button1->setText(main.GetLangText(98));
    // rect().center() is relative to the box, so subtracting it puts the box's middle at the
    // middle of the screen's available area.
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

// The font is a copy; the underline only takes effect once it is set back on the label.
void TAboutBox::FormMouseMove() {
    QFont font = StaticText1->font();
    font.setUnderline(false);
    StaticText1->setFont(font);
}

void TAboutBox::StaticText1MouseMove() {
    QFont font = StaticText1->font();
    font.setUnderline(true);
    StaticText1->setFont(font);
}

void TAboutBox::StaticText1Click(QObject*) {
    // The whole address goes to the desktop, which starts the browser without any shell.
    forms_.Services->OpenWithDesktop(QString::fromLatin1(kMakerAddress));
}

// close() hides the dialog, and the dialog is not deleted since WA_DeleteOnClose is not set.
void TAboutBox::Button1Click(QObject*) { close(); }

// The underline is cleared first, then the base class still handles the move.
void TAboutBox::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove();
    QDialog::mouseMoveEvent(event);
}

// Moves over the link are consumed after it is underlined. A click counts only on a left-button
// release whose position lies inside the label, so pressing on the link and releasing outside
// opens nothing. All other events go on to QDialog's filter.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StaticText1) {
        if (event->type() == QEvent::MouseMove) {
            StaticText1MouseMove();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            StaticText1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            StaticText1Click(StaticText1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zapic
