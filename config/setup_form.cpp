/*
 * Builds the three-page configuration window, covering general, slideshow with its playlist
 * editor, and file options, and runs its handlers. Every signal handler goes through Guarded, so
 * no exception from a handler reaches the event loop: EAbort is dropped and other failures are
 * logged and shown. Each show that the program requests runs FormShow, which loads the default
 * playlist and snapshots the option controls into SavedOptions. Cancel restores that snapshot
 * before closing, and OK applies the colour and saves the settings. Every close tries to write the
 * playlist to the user's default file, and a failed write keeps the window open unless Cancel
 * started the close.
 */
#include "config/setup_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "config/color_button.h"
#include "config/folder_walk.h"
#include "config/play_list_box.h"
#include "config/playlist_file.h"
#include "config/seldir_form.h"
#include "mainwindow/main_form.h"
#include "platform/exceptions.h"
#include "ui/file_dialogs.h"
#include "ui/scroll_box.h"
#include "ui/services.h"

Q_LOGGING_CATEGORY(lcSetup, "zapic.setup")

namespace zapic {

namespace {
// Names the widget and passes it back, so that creating and naming a widget fit in one expression.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, int x, int y, int w = 190) {
    auto* box = named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    box->setGeometry(x, y, w, 17);
    return box;
}

QLabel* label(QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
    auto* l = named(new QLabel(QString::fromLatin1(caption), parent), name);
    l->setGeometry(x, y, w, 17);
    return l;
}

// Every button made here has auto-default off and a height of 25 unless another height is given.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h = 25) {
    auto* b = named(new QPushButton(QString::fromLatin1(caption), parent), name);
    b->setAutoDefault(false);
    b->setGeometry(x, y, w, h);
    return b;
}
} // namespace

// The EAbort clause comes before the std::exception clause, so an abort is never shown as an error
// even if it also derives from std::exception.
template <typename F>
void TSetupForm::Guarded(F&& handler) {
    try {
        handler();
    } catch (const EAbort&) {
    } catch (const std::exception& error) {
        qCWarning(lcSetup) << "uncaught failure:" << error.what();
        forms_.Services->ShowException(QString::fromUtf8(error.what()));
    }
}

// A dialog-styled QWidget rather than a QDialog, so every way of closing it goes through
// closeEvent below.
TSetupForm::TSetupForm(TForms& forms, QWidget* parent) : QWidget(parent, Qt::Dialog), forms_(forms) {
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Zapic - Configure"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(457, 339);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setGeometry(0, 0, 457, 297);
    PageControl1->tabBar()->setAttribute(Qt::WA_Hover); // the tab under the mouse is highlighted
    BuildGeneralPage();
    BuildSlideshowPage();
    BuildFileOptionsPage();
    // The slideshow page is selected before currentChanged is connected, so building the tabs and
    // choosing the start page do not run PageControl1Change.
    PageControl1->setCurrentWidget(Slideshow);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { Guarded([&] { PageControl1Change(PageControl1); }); });

    Panel1 = named(new QWidget(this), "Panel1");
    Panel1->setGeometry(0, 297, 457, 42);
    Button2 = button(Panel1, "Button2", "&OK", 296, 8, 75);
    Button1 = button(Panel1, "Button1", "&Cancel", 376, 8, 75);
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([&] { Button2Click(Button2); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(Button1); }); });

    OpenPL = named(new TFileDialog(*forms_.Services, false, this), "OpenPL");
    OpenPL->Options.Filter = QStringLiteral("Zapic Playlist (*.zpl)|*.zpl");
    SavePL = named(new TFileDialog(*forms_.Services, true, this), "SavePL");
    SavePL->Options.Filter = OpenPL->Options.Filter;
    // A name typed without an extension gets the playlist's own, so that Load Playlist lists it.
    SavePL->Options.DefaultExt = QStringLiteral("zpl");
    AddFile = named(new TFileDialog(*forms_.Services, false, this), "AddFile");
    AddFile->Options.AllowMultiSelect = true;
    // Only a start value: FormCreate replaces it with the language's all-pictures filter.
    AddFile->Options.Filter = QStringLiteral(
        "All Bitmaps (*.bmp;*.jpg;*.jpe;*.jpeg)|*.bmp;*.jpg;*.jpe;*.jpeg|Windows Bitmaps (*.bmp)|*.bmp|"
        "JPEG Images (*.jpg;*.jpeg;*.jpe)|*.jpg;*.jpeg;*.jpe|Windows Metafile (*.wmf *.emf)|*.wmf;*.emf");

    // Runs last because it sets texts on widgets built by all three page builders.
    FormCreate();
}

void TSetupForm::BuildGeneralPage() {
    General = named(new QWidget, "General");
    PageControl1->addTab(General, QStringLiteral("General"));
    Label5 = label(General, "Label5", "Use this page to set general preferences for Zapic.", 8, 8, 430);

    GroupBox2 = named(new QGroupBox(QStringLiteral("Common Setup"), General), "GroupBox2");
    GroupBox2->setGeometry(8, 32, 433, 104);
    Label1 = label(GroupBox2, "Label1", "Background Color:", 12, 28, 120);
    CB1 = named(new TColorButton(GroupBox2), "CB1");
    CB1->setGeometry(140, 22, 75, 25);
    // White only until FormShow copies in the view's current background colour.
    CB1->SetColor(clWhite);
    connect(CB1, &QPushButton::clicked, this, [this] { Guarded([&] { CB1Click(CB1); }); });
    asocBMP = button(GroupBox2, "asocBMP", "Associate BMPs with Zapic", 12, 64, 200);
    asocJPG = button(GroupBox2, "asocJPG", "Associate JPEGs with Zapic", 220, 64, 200);
    // Both association buttons call the same handler, each passing itself as the sender.
    for (QPushButton* b : {asocBMP, asocJPG})
        connect(b, &QPushButton::clicked, this, [this, b] { Guarded([&] { asocGIFClick(b); }); });

    GroupBox3 = named(new QGroupBox(QStringLiteral("TWAIN"), General), "GroupBox3");
    GroupBox3->setGeometry(8, 144, 433, 60);
    UseScanner = checkBox(GroupBox3, "UseScanner", "Enable TWAIN Scanning", 12, 28, 200);
    srcSelect = button(GroupBox3, "srcSelect", "Select Source", 300, 22, 120);
    KeepZoomBox = checkBox(General, "KeepZoomBox", "&Keep zoom and position for the next picture", 16, 212, 420);
    PlayAnimationsBox = checkBox(General, "PlayAnimationsBox", "&Play animations", 16, 236, 420);
    // On by default; LoadSettings changes it only when the stored settings hold the value.
    PlayAnimationsBox->setChecked(true);
}

void TSetupForm::BuildSlideshowPage() {
    Slideshow = named(new QWidget, "Slideshow");
    PageControl1->addTab(Slideshow, QStringLiteral("Slideshow"));
    Label4 = label(Slideshow, "Label4", "Use this page to change preferences for slideshows. ", 8, 8, 430);

    GroupBox1 = named(new QGroupBox(QStringLiteral("Slideshow"), Slideshow), "GroupBox1");
    GroupBox1->setGeometry(8, 38, 209, 203);
    Autoslide = checkBox(GroupBox1, "Autoslide", "Run Automatically", 10, 22);
    // Connected to clicked rather than toggled, so a setChecked from code does not reach
    // AutoslideClick; code that sets the box calls the handler itself.
    connect(Autoslide, &QCheckBox::clicked, this, [this] { Guarded([&] { AutoslideClick(Autoslide); }); });
    Label2 = label(GroupBox1, "Label2", "Delay Between Slides:", 10, 46, 142);
    SlideDelay = named(new QSpinBox(GroupBox1), "SlideDelay");
    SlideDelay->setGeometry(154, 43, 46, 22);
    // The delay is in seconds, from 0 to 30, and starts at 5 until settings are loaded.
    SlideDelay->setRange(0, 30);
    SlideDelay->setValue(5);
    SlideDelay->setToolTip(QStringLiteral("Set Delay between slides in seconds"));
    fitslides = checkBox(GroupBox1, "fitslides", "Fit Slides to Screen", 10, 76);
    loop = checkBox(GroupBox1, "loop", "Run Continuously", 10, 100);
    showpath = checkBox(GroupBox1, "showpath", "Show Filename", 10, 124);
    useplaylist = checkBox(GroupBox1, "useplaylist", "Use Playlist", 10, 148);
    randplaylist = checkBox(GroupBox1, "randplaylist", "Randomize Slideshow", 10, 172);

    BuildPlaylistEditor(Slideshow);
}

void TSetupForm::BuildPlaylistEditor(QWidget* page) {
    Panel2 = named(new QFrame(page), "Panel2");
    Panel2->setGeometry(224, 45, 201, 196);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    ToolBar1 = named(new QToolBar(Panel2), "ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFixedHeight(27);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border: 1px outset palette(mid); }"));
    // Makes one auto-raised toolbar button with a standard icon and connects it, through Guarded,
    // to a member handler that gets the button as its sender.
    auto tool = [this](const char* name, QStyle::StandardPixmap glyph, const char* hint,
                       void (TSetupForm::*handler)(QObject*)) {
        auto* b = named(new QToolButton(ToolBar1), name);
        b->setAutoRaise(true);
        b->setFixedHeight(23);
        b->setIcon(style()->standardIcon(glyph));
        b->setToolTip(QString::fromLatin1(hint));
        // b and handler are captured by value because the connection outlives this lambda call.
        connect(b, &QToolButton::clicked, this, [this, b, handler] { Guarded([&] { (this->*handler)(b); }); });
        ToolBar1->addWidget(b);
        return b;
    };
    PLload = tool("PLload", QStyle::SP_DialogOpenButton, "Load Playlist", &TSetupForm::PLloadClick);
    PLsave = tool("PLsave", QStyle::SP_DialogSaveButton, "Save Playlist", &TSetupForm::PLsaveClick);
    ToolBar1->addSeparator();
    PLaddDir = tool("PLaddDir", QStyle::SP_DirOpenIcon, "Add Directory", &TSetupForm::PLaddDirClick);
    PLaddfile = tool("PLaddfile", QStyle::SP_FileIcon, "Add File(s)", &TSetupForm::PLaddfileClick);
    ToolBar1->addSeparator();
    Pldelfile = tool("Pldelfile", QStyle::SP_TrashIcon, "Remove File(s)", &TSetupForm::PldelfileClick);
    PLclear = tool("PLclear", QStyle::SP_DialogResetButton, "Clear", &TSetupForm::PLclearClick);
    layout->addWidget(ToolBar1);

    PlayList = named(new TPlayListBox(Panel2), "PlayList");
    PlayList->SetItemHeight(13);
    // The filter shows eventFilter each key press meant for the list before the list handles it.
    PlayList->installEventFilter(this);
    // Stretch 1 gives the list all the height that the toolbar and the count label leave.
    layout->addWidget(PlayList, 1);

    entries = named(new QLabel(QStringLiteral("No Entries"), Panel2), "entries");
    entries->setFixedHeight(16);
    entries->setAlignment(Qt::AlignCenter);
    layout->addWidget(entries);
}

void TSetupForm::BuildFileOptionsPage() {
    FileOptions = named(new QWidget, "FileOptions");
    PageControl1->addTab(FileOptions, QStringLiteral("File Options"));
    Label3 = label(FileOptions, "Label3", "Set options for saving and loading files.", 8, 8, 430);

    GroupBox4 = named(new QGroupBox(QStringLiteral("JPEG"), FileOptions), "GroupBox4");
    GroupBox4->setGeometry(8, 34, 433, 132);
    Label7 = label(GroupBox4, "Label7", "Compression Quality", 12, 24, 400);
    JPEGquality = named(new QSlider(Qt::Horizontal, GroupBox4), "JPEGquality");
    JPEGquality->setGeometry(12, 42, 409, 30);
    // Quality runs from 1 to 100 and starts at 85; valueChanged keeps the percentage in the
    // caption current.
    JPEGquality->setRange(1, 100);
    JPEGquality->setValue(85);
    JPEGquality->setTickInterval(10);
    JPEGquality->setTickPosition(QSlider::TicksBelow);
    connect(JPEGquality, &QSlider::valueChanged, this, [this] { Guarded([&] { JPEGqualityChange(JPEGquality); }); });
    JPEGProEnc = checkBox(GroupBox4, "JPEGProEnc", "Progressive Encoding", 12, 82, 250);
    JPEGGray = checkBox(GroupBox4, "JPEGGray", "Grayscale", 12, 104, 250);

    GroupBox5 = named(new QGroupBox(QStringLiteral("WebP"), FileOptions), "GroupBox5");
    GroupBox5->setGeometry(8, 172, 433, 92);
    Label8 = label(GroupBox5, "Label8", "Compression Quality", 12, 20, 400);
    WebPquality = named(new QSlider(Qt::Horizontal, GroupBox5), "WebPquality");
    WebPquality->setGeometry(12, 38, 409, 28);
    WebPquality->setRange(1, 100);
    WebPquality->setValue(75);
    WebPquality->setTickInterval(10);
    WebPquality->setTickPosition(QSlider::TicksBelow);
    connect(WebPquality, &QSlider::valueChanged, this, [this] { Guarded([&] { WebPqualityChange(WebPquality); }); });
    WebPLosslessBox = checkBox(GroupBox5, "WebPLosslessBox", "Lossless", 12, 68, 250);
    // A lossless picture has no quality to choose.
    connect(WebPLosslessBox, &QCheckBox::toggled, WebPquality, [this](bool lossless) { WebPquality->setEnabled(!lossless); });
}

QString TSetupForm::GetLangText(int number) const { return forms_.MainForm->GetLangText(number); }

// --- the dialog ------------------------------------------------------------------------------

void TSetupForm::FormCreate() {
    // The language texts replace the English captions set while building. Texts needed again
    // later, such as the entry count suffixes and the quality caption, are kept in fields.
    setWindowTitle(QStringLiteral("Zapic - ") + GetLangText(467));
    NoEntriesText = GetLangText(61);
    EntriesSuffix = GetLangText(65);
    EntrySuffix = GetLangText(466);
    AssocDoneSuffix = GetLangText(9);
    QualityCaption = GetLangText(10);
    // The all-pictures filter comes first, then the language's further filters, joined with a bar.
    AddFile->Options.Filter = AllPicturesFilter(GetLangText(250)) + QLatin1Char('|') + GetLangText(24);

    PageControl1->setTabText(PageControl1->indexOf(General), GetLangText(39));
    PageControl1->setTabText(PageControl1->indexOf(Slideshow), GetLangText(468));
    GroupBox1->setTitle(GetLangText(468));
    SlideDelay->setToolTip(GetLangText(469));
    OpenPL->Options.Filter = GetLangText(470) + QStringLiteral("|*.zpl");
    SavePL->Options.Filter = OpenPL->Options.Filter;
    WebPLosslessBox->setText(GetLangText(472));
    PageControl1->setTabText(PageControl1->indexOf(FileOptions), GetLangText(40));
    Label5->setText(GetLangText(41));
    GroupBox2->setTitle(GetLangText(42));
    Label1->setText(GetLangText(43));
    UseScanner->setText(GetLangText(44));
    KeepZoomBox->setText(GetLangText(318));
    PlayAnimationsBox->setText(GetLangText(340));
    asocBMP->setText(GetLangText(45));
    asocJPG->setText(GetLangText(46));
    srcSelect->setText(GetLangText(47));
    Label4->setText(GetLangText(48));
    Label2->setText(GetLangText(49));
    fitslides->setText(GetLangText(50));
    loop->setText(GetLangText(51));
    showpath->setText(GetLangText(52));
    useplaylist->setText(GetLangText(53));
    randplaylist->setText(GetLangText(54));
    int hint = 55;
    // The six toolbar hints use consecutive texts 55 to 60, in toolbar order.
    for (QToolButton* b : {PLload, PLsave, PLaddDir, PLaddfile, Pldelfile, PLclear}) b->setToolTip(GetLangText(hint++));
    Label3->setText(GetLangText(62));
    JPEGProEnc->setText(GetLangText(63));
    JPEGGray->setText(GetLangText(64));
    Autoslide->setText(GetLangText(67));
    Button2->setText(GetLangText(98));
    Button1->setText(GetLangText(99));
    entries->setText(NoEntriesText);
    // The quality labels need QualityCaption, so they are drawn only after it has been read.
    ShowQualityCaption();
    ShowWebPQualityCaption();
}

void TSetupForm::FormShow() {
    LoadDefaultPlaylist();
    // Both dependent controls follow their switches here, because switches set from code have not
    // run their click handlers.
    SlideDelay->setEnabled(Autoslide->isChecked());
    srcSelect->setEnabled(UseScanner->isChecked());
    // The colour button starts from the view's current colour, so a colour chosen and then
    // cancelled is forgotten at the next showing.
    CB1->SetColor(forms_.MainForm->ScrollBox1->Color());
    // Taken after the playlist and controls are in place, so Cancel returns to the state the
    // window showed when it opened.
    SavedOptions = CurrentOptions();
    ShowEntryCount();
    ShowQualityCaption();
    ShowWebPQualityCaption();
}

// A snapshot of every option control that Cancel restores. The background colour and the playlist
// are not part of it.
TSetupForm::TSavedOptions TSetupForm::CurrentOptions() const {
    TSavedOptions options;
    options.RunAutomatically = Autoslide->isChecked();
    options.Delay = SlideDelay->value();
    options.RunContinuously = loop->isChecked();
    options.FitSlides = fitslides->isChecked();
    options.UsePlaylist = useplaylist->isChecked();
    options.Randomize = randplaylist->isChecked();
    options.ShowFileName = showpath->isChecked();
    options.JPEGQuality = JPEGquality->value();
    options.Progressive = JPEGProEnc->isChecked();
    options.Grayscale = JPEGGray->isChecked();
    options.WebPQuality = WebPquality->value();
    options.WebPLossless = WebPLosslessBox->isChecked();
    options.UseScanner = UseScanner->isChecked();
    options.KeepZoom = KeepZoomBox->isChecked();
    options.PlayAnimations = PlayAnimationsBox->isChecked();
    return options;
}

// Returns true when the playlist was written. A failure is logged and shown, and false makes
// closeEvent keep the window open.
bool TSetupForm::FormClose() {
    try {
        SaveDefaultPlaylist();
    } catch (const std::exception& error) {
        qCWarning(lcSetup) << "default playlist not written:" << error.what();
        forms_.Services->ShowException(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void TSetupForm::PageControl1Change(QObject*) {
    setWindowTitle(QStringLiteral("Zapic - ") + PageControl1->tabText(PageControl1->currentIndex()));
    ShowEntryCount();
}

void TSetupForm::AutoslideClick(QObject*) { SlideDelay->setEnabled(Autoslide->isChecked()); }

void TSetupForm::JPEGqualityChange(QObject*) { ShowQualityCaption(); }

void TSetupForm::WebPqualityChange(QObject*) { ShowWebPQualityCaption(); }

void TSetupForm::ShowQualityCaption() {
    // With caption Quality and value 85, for example, the label reads Quality (85%).
    Label7->setText(QualityCaption + QStringLiteral(" (") + QString::number(JPEGquality->value()) + QStringLiteral("%)"));
}

void TSetupForm::ShowWebPQualityCaption() {
    Label8->setText(QualityCaption + QStringLiteral(" (") + QString::number(WebPquality->value()) + QStringLiteral("%)"));
}

void TSetupForm::CB1Click(QObject*) {
    // An empty result, as when the colour box is cancelled, keeps the button's colour. The view
    // itself changes only at OK.
    if (auto chosen = forms_.Services->ChooseColor(ToQColor(CB1->Color()))) CB1->SetColor(FromQColor(*chosen));
}

void TSetupForm::Button2Click(QObject*) {
    // The colour reaches the view before the settings are saved, so the stored bgcolor is the new
    // colour.
    forms_.MainForm->ScrollBox1->SetColor(CB1->Color());
    // What OK confirms is kept, whatever ends the program later.
    forms_.MainForm->SaveSettings();
    // close() goes through closeEvent and writes the playlist. If that write fails, the window
    // stays open, but the settings are already saved.
    close();
}

void TSetupForm::Button1Click(QObject*) {
    const TSavedOptions& saved = SavedOptions;
    loop->setChecked(saved.RunContinuously);
    fitslides->setChecked(saved.FitSlides);
    useplaylist->setChecked(saved.UsePlaylist);
    randplaylist->setChecked(saved.Randomize);
    SlideDelay->setValue(saved.Delay);
    showpath->setChecked(saved.ShowFileName);
    {
        // The label is set again at the next showing.
        const QSignalBlocker quiet(JPEGquality);
        JPEGquality->setValue(saved.JPEGQuality);
    }
    JPEGProEnc->setChecked(saved.Progressive);
    JPEGGray->setChecked(saved.Grayscale);
    {
        // Blocked like the JPEG slider; the WebP label also waits for the next showing.
        const QSignalBlocker quiet(WebPquality);
        WebPquality->setValue(saved.WebPQuality);
    }
    // Not blocked: toggled enables or disables the WebP slider to match the restored switch.
    WebPLosslessBox->setChecked(saved.WebPLossless);
    // The scanner commands follow their switch as at a click.
    UseScanner->setChecked(saved.UseScanner);
    KeepZoomBox->setChecked(saved.KeepZoom);
    PlayAnimationsBox->setChecked(saved.PlayAnimations);
    // Restored last, with its handler called by hand because setChecked does not emit clicked, so
    // the delay box ends up matching.
    Autoslide->setChecked(saved.RunAutomatically);
    AutoslideClick(Autoslide);
    // The flag marks this close as Cancel for closeEvent. It is cleared again after close()
    // returns, so it cannot outlive this call whether or not closeEvent consumed it.
    cancelling_ = true;
    close();
    cancelling_ = false;
}

void TSetupForm::showEvent(QShowEvent* event) {
    // Centred in the screen's available area at the first showing only.
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only
    // shows the program requests reload the playlist and take a new SavedOptions.
    if (!event->spontaneous()) Guarded([&] { FormShow(); });
}

void TSetupForm::closeEvent(QCloseEvent* event) {
    // Cancel closes even when the playlist could not be written: the failure has been reported.
    const bool cancelled = std::exchange(cancelling_, false);
    // FormClose runs first on every close, so Cancel still tries to write the playlist and reports
    // any failure.
    if (FormClose() || cancelled) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool TSetupForm::eventFilter(QObject* watched, QEvent* event) {
    // Every key press is passed to PlayListKeyDown. Only Delete is consumed, so the list never
    // handles it a second time; other keys reach the list as usual.
    if (watched == PlayList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        Guarded([&] { PlayListKeyDown(PlayList, key); });
        if (key == Qt::Key_Delete) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- the playlist editor ---------------------------------------------------------------------

QString TSetupForm::DefaultPlaylistFile() const { return UserPlaylistFile(); }

QString TSetupForm::ShippedPlaylistFile() const {
    // The file name is appended straight to the program folder's text, with no separator added.
    return forms_.MainForm->ProgramFolder() + QStringLiteral("playlist.zpl");
}

void TSetupForm::LoadDefaultPlaylist() {
    // The program folder's copy stands in until the user has a playlist of their own.
    const QString own = DefaultPlaylistFile();
    // An empty user path or a missing user file falls back to the copy in the program folder.
    const QString path = !own.isEmpty() && QFileInfo::exists(own) ? own : ShippedPlaylistFile();
    try {
        PlayList->SetItems(ReadPlaylistFile(path));
    } catch (const std::exception& error) {
        // A playlist that cannot be read is only logged at debug level, and the list keeps its
        // earlier items.
        qCDebug(lcSetup) << "default playlist not read:" << error.what();
    }
}

void TSetupForm::SaveDefaultPlaylist() {
    const QString path = DefaultPlaylistFile();
    // With no user path, the create error is thrown; FormClose shows it and refuses the close.
    if (path.isEmpty()) ThrowCreateError("playlist.zpl");
    // The folder is created first because the playlist may be the first file in it.
    QDir().mkpath(QFileInfo(path).path());
    WritePlaylistFile(path, PlayList->Items());
}

void TSetupForm::ShowEntryCount() {
    const int count = PlayList->Count();
    // A count of 1 takes EntrySuffix; 0, 2 and every other count take EntriesSuffix.
    entries->setText(QString::number(count) + (count == 1 ? EntrySuffix : EntriesSuffix));
}

void TSetupForm::AddFolderToPlaylist(const QString& folder, const QString& name, bool subfolders) {
    // The names . and .. add nothing. Any other name, including an empty one, is joined to the
    // folder with a single slash.
    if (name != QStringLiteral(".") && name != QStringLiteral("..")) {
        QString path = folder;
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        path += name;
        QStringList found;
        // Paths are converted with the local file name encoding in both directions, so the walk
        // works on the same bytes the file system uses.
        for (const std::string& file : CollectPlaylistPictures(QFile::encodeName(path).toStdString(), subfolders))
            found << QFile::decodeName(QByteArray::fromStdString(file));
        if (!found.isEmpty()) PlayList->AddItems(found);
    }
    // The count is refreshed even when the name was refused or no picture was found.
    ShowEntryCount();
}

void TSetupForm::PLloadClick(QObject*) {
    if (OpenPL->Execute()) {
        const QString file = OpenPL->FileName();
        // If reading throws, PlaylistFileName and the count are left as they were, and Guarded
        // shows the error.
        PlayList->SetItems(ReadPlaylistFile(file));
        PlaylistFileName = file;
    }
    ShowEntryCount();
}

void TSetupForm::PLsaveClick(QObject*) {
    if (!SavePL->Execute()) return;
    const QString file = SavePL->FileName();
    WritePlaylistFile(file, PlayList->Items());
    // Changed only after the write returns, so a failed save keeps the old name.
    PlaylistFileName = file;
}

void TSetupForm::PLaddDirClick(QObject*) {
    Tseldir* picker = forms_.seldir;
    // Without a picker, the button does nothing.
    if (!picker) return;
    picker->show();
    picker->raise();
    picker->activateWindow();
}

void TSetupForm::PLaddfileClick(QObject*) {
    // AddFile allows several files at once; all of the chosen files are added in one call.
    if (AddFile->Execute()) PlayList->AddItems(AddFile->Files);
    ShowEntryCount();
}

void TSetupForm::PldelfileClick(QObject*) {
    const int selected = PlayList->SelCount();
    if (selected > 0) {
        // When every row is selected, the list is cleared in one call instead of deleting the rows
        // one at a time.
        if (selected == PlayList->Count()) {
            PlayList->clear();
        } else {
            PlayList->DeleteSelected();
        }
    }
    ShowEntryCount();
}

void TSetupForm::PLclearClick(QObject*) {
    // An empty list is cleared without asking. Otherwise any answer but Yes leaves the list
    // untouched.
    if (PlayList->Count() > 0 &&
        forms_.Services->MessageDlg(GetLangText(471), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    PlayList->clear();
    // The empty text is set directly, since the count is known to be zero.
    entries->setText(NoEntriesText);
}

void TSetupForm::PlayListKeyDown(QObject* sender, int key) {
    // Delete acts the same as the Remove File(s) toolbar button; every other key does nothing
    // here.
    if (key == Qt::Key_Delete) PldelfileClick(sender);
}

} // namespace zapic
