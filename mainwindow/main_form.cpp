/*
 * Builds and runs the main picture-viewer window: a menu, a tool bar, a picture pane with a
 * scrollable image, a file finder of drive box, folder list, filter and file list, and a status
 * bar, with each signal handler run through Guarded. The constructor builds all widgets and then
 * calls FormCreate, which caches the language texts and marks the start folder and command line as
 * pending. On the first show from the program, FormShow reads the settings, opens a picture named
 * on the command line and defers listing a start folder to the event loop. The flags
 * SettingsLoaded, CommandLinePending, startFolderPending_ and shownFolder_ together decide which
 * folder ends up listed. Closing passes through FormClose, which asks about an unsaved picture and
 * saves the settings, except while the session ends.
 */
#include "mainwindow/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "mainwindow/about_box.h"
#include "platform/animation.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/register_formats.h"
#include "platform/settings_store.h"
#include "ui/animation_player.h"
#include "ui/backing_store.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/file_dialogs.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/filter_combo_box.h"
#include "ui/image_control.h"
#include "ui/lang_text.h"
#include "ui/live_settings.h"
#include "ui/program_icons.h"
#include "ui/scroll_box.h"
#include "ui/services.h"
#include "ui/settings_key.h"
#include "ui/startup_trace.h"
#include "ui/status_bar.h"

// Category for this window's own warnings, such as those from ReportUncaught; startup messages go
// to lcStartup instead.
Q_LOGGING_CATEGORY(lcMain, "zapic.main")

namespace zapic {

namespace {
// Appends a slash only when it is missing, so that programFolder_ plus a file name forms a path:
// "/opt/app" becomes "/opt/app/", and "/opt/app/" stays as it is.
QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QWidget* plainPanel(const char* name, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// Separators are parented to the window and named like the other items; the caller adds them to a
// menu.
QAction* separator(const char* name, QObject* parent) {
    auto* action = new QAction(parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setSeparator(true);
    return action;
}

// Qt picks the pixmap by icon mode: Active while the mouse is over the button, Disabled while it
// is disabled. A menu item and its tool button share an index, e.g. 0 for the slideshow.
QIcon glyphIcon(int index) {
    // The three image lists of the tool bar: ungrayed (normal), hotted (under the mouse),
    // grayed (disabled).
    QIcon icon;
    icon.addPixmap(ToolGlyph(index, TGlyphState::Normal), QIcon::Normal);
    icon.addPixmap(ToolGlyph(index, TGlyphState::Hot), QIcon::Active);
    icon.addPixmap(ToolGlyph(index, TGlyphState::Grayed), QIcon::Disabled);
    return icon;
}
} // namespace

// Order matters: programFolder_ is set before BuildComponents and FormCreate because GetLangText
// reads it, and created_ turns true only at the end, so resizes and filtered events during
// construction skip FormResize and the browse and player filters.
TMainForm::TMainForm(TForms& forms, TStartup startup, QWidget* parent) : QMainWindow(parent), forms_(forms) {
    setObjectName(QStringLiteral("MainForm"));
    // An empty ProgramFolder falls back to the executable's folder.
    programFolder_ = withSlash(startup.ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                               : startup.ProgramFolder);
    firstArgument_ = startup.FirstArgument;
    firstRunDefaults_ = startup.FirstRunDefaults;
    setWindowTitle(QStringLiteral("Zapic"));
    // The splitter sizes in BuildComponents assume this width of 746.
    resize(746, 540);
    BuildComponents();
    StartupMark("main window built");
    FormCreate();
    created_ = true;
}

// With its signals blocked, the player emits nothing into this window while its child widgets are
// destroyed.
TMainForm::~TMainForm() {
    // The pane the player's bar lives in goes before the player lets go of its picture.
    if (Player1) Player1->blockSignals(true);
}

// Reads the language data under the program folder on every call; LoadLang caches in texts_ the
// numbers the window reads repeatedly.
QString TMainForm::GetLangText(int number) const { return LoadLangText(programFolder_, number); }

// Builds one "caption|pattern" pair from every known picture extension: with extensions bmp and
// gif and label "All" it gives "All (*.bmp;*.gif)|*.bmp;*.gif".
QString AllPicturesFilter(const QString& label) {
    QStringList masks;
    for (const std::string& extension : PictureExtensions()) masks << QStringLiteral("*.") + QString::fromStdString(extension);
    const QString joined = masks.join(QLatin1Char(';'));
    return label + QStringLiteral(" (") + joined + QStringLiteral(")|") + joined;
}

// Numbers outside 0 to 99 give an empty string instead of reading past texts_; within that range,
// only the numbers LoadLang fills hold a language text.
QString TMainForm::Text(int number) const {
    return number >= 0 && number < 100 ? texts_[number] : QString();
}

// --- construction ----------------------------------------------------------------------------

void TMainForm::BuildComponents() {
    setWindowIcon(ProgramIcon("MAINICON"));
    iconName_ = QStringLiteral("MAINICON");

    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("MainClient"));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    // BuildMenus comes first because the Help tool button takes HelpMenu, and the context-menu
    // connections below use MainPop.
    BuildMenus();
    BuildToolBar();
    rootLayout->addWidget(CoolBar1);

    Splitter2 = new QSplitter(Qt::Horizontal, root);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);
    rootLayout->addWidget(Splitter2, 1);
    // Both panes are created with Splitter2 as their parent and then added in order: the picture
    // on the left grows with the window (stretch 1), while the finder on the right keeps its
    // width.
    BuildImagePane();
    BuildFileFinder();
    Splitter2->addWidget(Panel6);
    Splitter2->addWidget(Panel2);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    // The picture pane gets the window width less the 140-pixel finder and the 3-pixel handle: 746
    // - 140 - 3 = 603.
    Splitter2->setSizes({746 - 140 - 3, 140});
    setCentralWidget(root);

    // Four status panels, each given as a width, an alignment and a flag; panel 2, 150 pixels
    // wide, holds the file count written by ShowFileCount.
    StatusBar1 = new TStatusBar({{75, Qt::AlignHCenter, true},
                                 {75, Qt::AlignHCenter, true},
                                 {150, Qt::AlignLeft, true},
                                 {50, Qt::AlignLeft, false}},
                                this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    // The timer repeats, so every 5 s the window icon is set to XIDLE again.
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([&] { Timer1Timer(Timer1); }); });
    Timer1->start();

    SaveDialog1 = new TFileDialog(*forms_.Services, true, this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    // These defaults offer only BMP and JPEG; LoadLang replaces them with five types and selects
    // PNG.
    SaveDialog1->Options.DefaultExt = QStringLiteral("bmp");
    SaveDialog1->Options.Filter = QStringLiteral("Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg");

    FileDrag1 = new TFileDrag(this);
    FileDrag1->setObjectName(QStringLiteral("FileDrag1"));
    // Dropped files reach FileDrag1Drop, with the drag object as the sender.
    FileDrag1->OnDrop = [this](QObject* sender) { Guarded([&] { FileDrag1Drop(sender); }); };

    BuildBrowseCommands();
    BuildFileMenu();
    BuildPlayer();

    // A right-click on any part of the window without its own menu opens MainPop; mapToGlobal
    // turns the widget point into screen coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { MainPop->popup(mapToGlobal(at)); });
}

void TMainForm::BuildMenus() {
    MainPop = new QMenu(this);
    MainPop->setObjectName(QStringLiteral("MainPop"));
    // Items are parented to the window rather than to the menu, and named so they can be found by
    // name; each is returned for the caller to store in its member.
    auto item = [this](QMenu* menu, const char* name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        menu->addAction(action);
        return action;
    };
    SlideShow1 = item(MainPop, "SlideShow1", QStringLiteral("Slideshow"));
    SlideShow1->setIcon(glyphIcon(0));
    SetasWallpaper1 = item(MainPop, "SetasWallpaper1", QStringLiteral("Set as &Wallpaper"));
    SetasWallpaper1->setIcon(glyphIcon(1));
    MainPop->addAction(N4 = separator("N4", this));
    Aquire1 = item(MainPop, "Aquire1", QStringLiteral("&Acquire..."));
    Aquire1->setIcon(glyphIcon(2));
    Save1 = item(MainPop, "Save1", QStringLiteral("&Save As..."));
    Save1->setIcon(glyphIcon(3));
    MainPop->addAction(N3 = separator("N3", this));
    FullScreen1 = item(MainPop, "FullScreen1", QStringLiteral("&Full Screen"));
    FullScreen1->setIcon(glyphIcon(4));
    HideFileselector1 = item(MainPop, "HideFileselector1", QStringLiteral("&Hide File-finder"));
    setupzapic = item(MainPop, "setupzapic", QStringLiteral("&Configure Zapic..."));
    setupzapic->setIcon(glyphIcon(5));
    MainPop->addAction(N2 = separator("N2", this));
    // The zoom items share an exclusive group, so checking one unchecks the rest; ZoomClick then
    // drops any custom percentage and RefreshZoom applies the checked item.
    Zoombie = MainPop->addMenu(QStringLiteral("Zoom"));
    Zoombie->setObjectName(QStringLiteral("Zoombie"));
    Zoombie->menuAction()->setObjectName(QStringLiteral("ZoombieItem"));
    ZoomGroup = new QActionGroup(this);
    ZoomGroup->setObjectName(QStringLiteral("ZoomGroup"));
    ZoomGroup->setExclusive(true);
    auto zoomItem = [&](const char* name, const QString& caption) {
        QAction* action = item(Zoombie, name, caption);
        action->setCheckable(true);
        ZoomGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, action] { Guarded([&] { ZoomClick(action); }); });
        return action;
    };
    Zoom25 = zoomItem("Zoom25", QStringLiteral("25%"));
    Zoom50 = zoomItem("Zoom50", QStringLiteral("50%"));
    Zoom100 = zoomItem("Zoom100", QStringLiteral("100%"));
    Zoom200 = zoomItem("Zoom200", QStringLiteral("200%"));
    Zoom300 = zoomItem("Zoom300", QStringLiteral("300%"));
    ZoomFit = zoomItem("ZoomFit", QStringLiteral("Zoom to Fit"));
    // 100 % is checked at start; ApplyFirstRunDefaults switches to fit.
    Zoom100->setChecked(true);
    MainPop->addAction(N1 = separator("N1", this));
    Exit1 = item(MainPop, "Exit1", QStringLiteral("E&xit"));

    HelpMenu = new QMenu(this);
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    Contents = item(HelpMenu, "Contents", QStringLiteral("&Contents"));
    KeywordSearch1 = item(HelpMenu, "KeywordSearch1", QStringLiteral("&Keyword Search"));
    HelpMenu->addAction(N5 = separator("N5", this));
    About1 = item(HelpMenu, "About1", QStringLiteral("About"));

    // Each action passes itself as the sender to its handler, and the call runs through Guarded.
    auto bind = [this](QAction* action, void (TMainForm::*handler)(QObject*)) {
        connect(action, &QAction::triggered, this, [this, action, handler] { Guarded([&] { (this->*handler)(action); }); });
    };
    bind(SlideShow1, &TMainForm::SlideShow1Click);
    bind(SetasWallpaper1, &TMainForm::SetasWallpaper1Click);
    bind(Aquire1, &TMainForm::Aquire1Click);
    bind(Save1, &TMainForm::Save1Click);
    // Menu items share handlers with the tool buttons: Full Screen and FullScrBtn both call
    // SpeedButton2Click, Configure and CfgBtn call Panel1Click, and Exit calls SpeedButton1Click,
    // which closes the window.
    bind(FullScreen1, &TMainForm::SpeedButton2Click);
    bind(HideFileselector1, &TMainForm::FFHideBtnClick);
    bind(setupzapic, &TMainForm::Panel1Click);
    bind(Exit1, &TMainForm::SpeedButton1Click);
    bind(Contents, &TMainForm::ContentsClick);
    // F1, the desktop's key for help, from anywhere in the window.
    Contents->setShortcut(QKeySequence::HelpContents);
    Contents->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the window as well, because a shortcut works only on an action held
    // by a shown widget, and HelpMenu is merely a popup.
    addAction(Contents);
    bind(KeywordSearch1, &TMainForm::KeywordSearch1Click);
    bind(About1, &TMainForm::About1Click);
}

void TMainForm::BuildToolBar() {
    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    CoolBar1->setMinimumHeight(22);
    auto* band = new QHBoxLayout(CoolBar1);
    band->setContentsMargins(2, 1, 2, 1);
    // The tool bar sits in a horizontal band with a stretch after it, which keeps the buttons
    // packed to the left.
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(20, 20));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    band->addWidget(ToolBar1);
    band->addStretch(1);

    auto button = [this](const char* name, int glyph, const QString& hint, void (TMainForm::*handler)(QObject*)) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setMinimumWidth(25);
        b->setIcon(glyphIcon(glyph));
        b->setToolTip(hint);
        // A null handler leaves the button unconnected, as for HelpMe, whose click opens its menu
        // instead.
        if (handler)
            connect(b, &QToolButton::clicked, this, [this, b, handler] { Guarded([&] { (this->*handler)(b); }); });
        ToolBar1->addWidget(b);
        return b;
    };
    auto divider = [this](const char* name) {
        QAction* action = ToolBar1->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    SlideButton = button("SlideButton", 0, QStringLiteral("Start Slideshow"), &TMainForm::SlideShow1Click);
    WallpButton = button("WallpButton", 1, QStringLiteral("Set current image as wallpaper"), &TMainForm::SetasWallpaper1Click);
    ToolButton1 = divider("ToolButton1");
    AquireButton = button("AquireButton", 2, QStringLiteral("Acquire image"), &TMainForm::Aquire1Click);
    // Acquire starts disabled; on the first show, FormShow enables it only when the settings
    // report a scanner.
    AquireButton->setEnabled(false);
    SaveButton = button("SaveButton", 3, QStringLiteral("Save current image"), &TMainForm::Save1Click);
    ToolButton2 = divider("ToolButton2");
    FullScrBtn = button("FullScrBtn", 4, QStringLiteral("Fullscreen"), &TMainForm::SpeedButton2Click);
    CfgBtn = button("CfgBtn", 5, QStringLiteral("Configure Zapic"), &TMainForm::Panel1Click);
    ToolButton3 = divider("ToolButton3");
    HelpMe = button("HelpMe", 6, QStringLiteral("Help"), nullptr);
    HelpMe->setMenu(HelpMenu);
    // InstantPopup opens HelpMenu on any click, not just on an arrow part.
    HelpMe->setPopupMode(QToolButton::InstantPopup);
    ToolButton4 = divider("ToolButton4");
}

void TMainForm::BuildFileFinder() {
    // The finder column holds the 24-pixel drive box on top, then a vertical splitter with the
    // folder list (128 pixels, not stretched) above the filter and the file list, which take the
    // rest.
    Panel2 = plainPanel("Panel2", Splitter2);
    Panel2->setMinimumWidth(100);
    // Watched by this window, so resizing the finder reaches FormResize through eventFilter.
    Panel2->installEventFilter(this);
    auto* paneLayout = new QVBoxLayout(Panel2);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);

    Panel3 = plainPanel("Panel3", Panel2);
    Panel3->setFixedHeight(24);
    RzDriveComboBox1 = new TDriveComboBox(Panel3);
    RzDriveComboBox1->setObjectName(QStringLiteral("RzDriveComboBox1"));
    auto* driveLayout = new QHBoxLayout(Panel3);
    driveLayout->setContentsMargins(0, 0, 0, 0);
    driveLayout->addWidget(RzDriveComboBox1);
    paneLayout->addWidget(Panel3);

    Panel5 = plainPanel("Panel5", Panel2);
    auto* restLayout = new QVBoxLayout(Panel5);
    restLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(Panel5, 1);

    Splitter1 = new QSplitter(Qt::Vertical, Panel5);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    restLayout->addWidget(Splitter1);

    Panel4 = plainPanel("Panel4", Splitter1);
    RzDirectoryListBox1 = new TDirectoryListBox(Panel4);
    RzDirectoryListBox1->setObjectName(QStringLiteral("RzDirectoryListBox1"));
    RzDirectoryListBox1->SetItemHeight(17);
    auto* treeLayout = new QVBoxLayout(Panel4);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(RzDirectoryListBox1);

    Panel1 = plainPanel("Panel1", Splitter1);
    auto* listLayout = new QVBoxLayout(Panel1);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    Panel7 = plainPanel("Panel7", Panel1);
    Panel7->setFixedHeight(22);
    FilterComboBox1 = new TFilterComboBox(Panel7);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    auto* filterLayout = new QHBoxLayout(Panel7);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->addWidget(FilterComboBox1);
    listLayout->addWidget(Panel7);
    RzFileListBox1 = new TFileListBox(Panel1);
    RzFileListBox1->setObjectName(QStringLiteral("RzFileListBox1"));
    RzFileListBox1->SetItemHeight(18);
    RzFileListBox1->SetMask(QStringLiteral("*.bmp;*.gif;*.jpg;*.jpeg"));
    listLayout->addWidget(RzFileListBox1, 1);

    Splitter1->addWidget(Panel4);
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({128, 300});

    // Chains the browsers: the drive box drives the folder list, and the folder list and the
    // filter drive the file list, so each choice refreshes the files shown.
    RzDriveComboBox1->SetDirList(RzDirectoryListBox1);
    RzDirectoryListBox1->SetFileList(RzFileListBox1);
    FilterComboBox1->SetFileList(RzFileListBox1);

    FilterComboBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FilterComboBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MainPop->popup(FilterComboBox1->mapToGlobal(at)); });
    // On a file: the commands on that file; elsewhere in the list: the window's menu.
    RzFileListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzFileListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Guarded([&] { ShowFileMenu(at); }); });
    // Picking a file in the list loads it.
    connect(RzFileListBox1, &TFileListBox::ItemPicked, this, [this] { Guarded([&] { LoadFile(); }); });
    connect(FilterComboBox1, &TFilterComboBox::FilterChanged, this,
            [this] { Guarded([&] { FilterComboBox1Change(FilterComboBox1); }); });
    // The drive box is brought in line with the new folder before the file count is updated.
    connect(RzDirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this, [this] {
        RzDriveComboBox1->ShowDriveOf(RzDirectoryListBox1->Directory());
        Guarded([&] { RzDirectoryListBox1Change(RzDirectoryListBox1); });
    });
}

void TMainForm::BuildImagePane() {
    Panel6 = plainPanel("Panel6", Splitter2);
    auto* layout = new QVBoxLayout(Panel6);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new TScrollBox(Panel6);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    layout->addWidget(ScrollBox1);
    // Created without a parent; setWidget hands it to the scroll box, which owns it from then on.
    Image1 = new TImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBox1->setWidget(Image1);
    // The image takes the scroll box's colour, so the area around a centred picture blends in.
    Image1->SetBackgroundColor(ScrollBox1->Color());
    Image1->SetAlign(TAlign::alClient);
    Image1->SetCenter(true);
    Image1->SetStretch(false);
    Image1->SetAutoSize(false);
    {
        // The logo stands centred on the pane until the first picture is shown.
        QImage logo = LogoImage().convertToFormat(QImage::Format_RGB888);
        TBitmap& bitmap = Image1->Picture().Bitmap();
        bitmap.SetSize(logo.width(), logo.height());
        for (int y = 0; y < logo.height(); ++y) {
            const uchar* in = logo.constScanLine(y);
            uint8_t* out = bitmap.ScanLine(y);
            for (int x = 0; x < logo.width(); ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
        // Called after the direct scan-line writes so that the image repaints with the logo.
        bitmap.NotifyChanged();
    }
    ConnectFirstPaint();
    ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ScrollBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MainPop->popup(ScrollBox1->mapToGlobal(at)); });
}

// --- creation, showing, resizing, closing ------------------------------------------------

void TMainForm::LoadLang() {
    // Only these numbers are cached for Text(): for example 6 is the help file's name, 7 the title
    // and 12 the file-count suffix used for any count but one; all other texts are read on demand.
    for (int n : {0, 1, 2, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 27}) texts_[n] = GetLangText(n);
    SlideButton->setToolTip(GetLangText(17));
    WallpButton->setToolTip(GetLangText(18));
    AquireButton->setToolTip(GetLangText(19));
    SaveButton->setToolTip(GetLangText(20));
    FullScrBtn->setToolTip(GetLangText(21));
    CfgBtn->setToolTip(GetLangText(22));
    HelpMe->setToolTip(GetLangText(23));
    // The "all pictures" entry comes first, followed by the pairs of text 24, joined with '|' into
    // one list.
    FilterComboBox1->SetFilter(AllPicturesFilter(GetLangText(250)) + QLatin1Char('|') + GetLangText(24));
    // Each caption text is followed by its mask, in the order BMP, JPEG, PNG, WebP, GIF, so index
    // 3, counting from 1, is PNG.
    SaveDialog1->Options.Filter = GetLangText(461) + QStringLiteral("|*.bmp|") + GetLangText(462) +
                                  QStringLiteral("|*.jpg|") + GetLangText(253) + QStringLiteral("|*.png|") +
                                  GetLangText(254) + QStringLiteral("|*.webp|") + GetLangText(377) +
                                  QStringLiteral("|*.gif");
    // A picture of no file is offered as PNG, which keeps all it can hold, until a type is chosen.
    SaveDialog1->Options.FilterIndex = 3;
    // Used by ShowFileCount only when the count is exactly 1.
    oneFileSuffix_ = GetLangText(465);
    Contents->setText(GetLangText(28));
    KeywordSearch1->setText(GetLangText(29));
    About1->setText(GetLangText(30));
    SlideShow1->setText(GetLangText(31));
    SetasWallpaper1->setText(GetLangText(32));
    Aquire1->setText(GetLangText(33));
    Save1->setText(GetLangText(34));
    setupzapic->setText(GetLangText(35));
    Exit1->setText(GetLangText(36));
    ZoomFit->setText(GetLangText(66));
    // These two items take their captions from cached texts 4 and 16.
    FullScreen1->setText(texts_[4]);
    HideFileselector1->setText(texts_[16]);
}

// Runs once, from the constructor after BuildComponents, before the window is shown.
void TMainForm::FormCreate() {
    LoadLang();
    StartupMark("language texts");
    ImageUnsaved = false;
    // The program folder was taken at construction: GetLangText above needed it already.
    SettingsLoaded = false;
    // While this holds and a first argument exists, FormShow opens that picture and ListLastFolder
    // leaves the folder alone.
    CommandLinePending = true;
    helpFile_ = programFolder_ + Text(6);
    // The help set's name comes from the language library, so finding it shows both are in place.
    if (QFileInfo(helpFile_).isFile())
        qCInfo(lcStartup).noquote() << "help set:" << helpFile_;
    else
        qCWarning(lcStartup).noquote() << "help set not found:" << helpFile_;
    // Listed once the window shows: the settings' last folder or the folder of a picture named
    // on the command line would replace it.
    startFolderPending_ = true;
    FilterComboBox1->setFocus();
}

// Runs on every show caused by the program, not only the first; reading the settings and preparing
// the first paint happen only on the first.
void TMainForm::FormShow() {
    FullScreen = false;
    setWindowTitle(QStringLiteral("Zapic - ") + Text(7));
    // The settings come first, so that the picture named on the command line is opened, zoomed
    // and painted once, as they say.
    const bool firstShow = !SettingsLoaded;
    if (firstShow) {
        LoadSettings();
        StartupMark("settings read");
        SettingsLoaded = true;
        // With no settings object, acquiring stays off.
        const bool scanner = forms_.Settings && forms_.Settings->ScannerEnabled();
        Aquire1->setEnabled(scanner);
        AquireButton->setEnabled(scanner);
        // An optional link, connected once, on the first show.
        if (Links.ConnectScanCommands) Links.ConnectScanCommands();
    }
    if (!firstArgument_.isEmpty() && CommandLinePending) {
        OpenCommandLine();
        qCInfo(lcStartup).noquote() << "shown:" << CurrentFile << NaturalWidth << "x" << NaturalHeight;
    }
    if (firstShow) PrepareFirstPaint();
    if (startFolderPending_)
        QTimer::singleShot(0, this, [this] { Guarded([&] { ListStartFolder(); }); });
}

void TMainForm::ListStartFolder() {
    // std::exchange clears the flag and returns its old value, so this runs at most once per
    // request; it is also skipped once a folder has been shown.
    if (!std::exchange(startFolderPending_, false) || shownFolder_) return;
    // A folder chosen meanwhile stays.
    if (!RzDirectoryListBox1->Directory().isEmpty()) return;
    // The working folder comes first and the home folder if listing it throws; a failure on the
    // home folder is not caught here but passes to the caller.
    try {
        RzDirectoryListBox1->SetDirectory(QDir::currentPath());
    } catch (const Exception&) {
        RzDirectoryListBox1->SetDirectory(QDir::homePath());
    }
    StartupMark("folder tree and file list");
}

void TMainForm::ListLastFolder(const QString& folder) {
    // Given the stored last folder; it is skipped when a folder was already shown or a
    // command-line picture still waits, and clearing startFolderPending_ stops the deferred
    // ListStartFolder.
    if (shownFolder_ || (CommandLinePending && !firstArgument_.isEmpty())) return;
    RzDirectoryListBox1->SetDirectory(folder);
    startFolderPending_ = false;
    StartupMark("last folder listed");
}

void TMainForm::FormResize() {
    // The drive and filter boxes follow their panels through the layouts.
    RefreshZoom();
}

bool TMainForm::FormClose() {
    // While the session ends, no unsaved-picture question is asked, and settings are written only
    // if they were read, so defaults never overwrite the stored ones.
    if (endingSession_) {
        if (SettingsLoaded) SaveSettings();
        return true;
    }
    try {
        // Any exception here keeps the window open; ReportUncaught stays silent for EAbort, so
        // cancelling the question shows no message.
        checkSaveState();
    } catch (const std::exception& error) {
        ReportUncaught(error);
        return false;
    }
    SaveSettings();
    return true;
}

void TMainForm::EndSession() {
    // A box or dialog waiting for an answer is closed unanswered, as by its close button, so
    // that what it was asked for ends and its event loop with it.
    for (int guard = 0; guard < 16; ++guard) {
        // Closes up to 16 modal widgets in turn, stopping when none is left or one refuses to
        // close.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->close()) break;
    }
    endingSession_ = true;
    // If the close is refused, the flag is reset so that a later ordinary close asks about saving
    // again.
    if (!close()) endingSession_ = false;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows started by the program run FormShow.
    if (!event->spontaneous()) Guarded([&] { FormShow(); });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    PrepareBackingStore(*this);
    QMainWindow::resizeEvent(event);
    // Resizes during construction arrive before created_ is set and skip FormResize.
    if (created_) Guarded([&] { FormResize(); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel2 && event->type() == QEvent::Resize && created_) Guarded([&] { FormResize(); });
    // The browse filter can consume an event; the player filter runs only otherwise, and its
    // result is ignored, so base handling follows.
    if (created_ && eventFilterBrowse(watched, event)) return true;
    if (created_) eventFilterPlayer(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A refused close ignores the event so the window stays; Closed is emitted only after the
    // close is accepted.
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

void TMainForm::ReportUncaught(const std::exception& error) {
    // EAbort is neither logged nor shown.
    if (dynamic_cast<const EAbort*>(&error)) return;
    qCWarning(lcMain) << "uncaught failure:" << error.what();
    Services().ShowException(QString::fromUtf8(error.what()));
}

// --- commands ------------------------------------------------------------------------------

void TMainForm::ShowWindow(QWidget* window) {
    // A null link does nothing; otherwise the window is shown, raised and activated, even when it
    // is already open.
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
}

void TMainForm::SlideShow1Click(QObject*) { ShowWindow(Links.SlideShowWindow); }

void TMainForm::Panel1Click(QObject*) { ShowWindow(Links.SetupWindow); }

void TMainForm::About1Click(QObject*) { ShowWindow(forms_.AboutBox); }

void TMainForm::Aquire1Click(QObject*) {
    if (!Links.Acquire) return;
    // A null page means nothing was acquired; a page is shown as a new picture with no file name.
    if (std::unique_ptr<TBitmap> page = Links.Acquire()) ShowNewPicture(std::move(page), QString());
}

void TMainForm::LoadSettings() {
    // When first-run defaults are requested and the settings key is absent from the machine-wide
    // store, the first-run layout is applied before the settings loader runs.
    if (firstRunDefaults_) {
        TRegistry store;
        store.RootKey = THKey::HKEY_LOCAL_MACHINE;
        if (!store.KeyExists(kSettingsKey)) ApplyFirstRunDefaults();
    }
    if (Links.LoadSettings) Links.LoadSettings();
}

void TMainForm::ApplyFirstRunDefaults() {
    // The window's own screen is used, or else the primary one; with neither, the geometry is left
    // as it is.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (shown) {
        const QRect area = shown->availableGeometry();
        // Four fifths of the free area, centred: a 1920 x 1040 area gives 1536 x 832, placed 192
        // and 104 in from its corner.
        const QSize size(area.width() * 4 / 5, area.height() * 4 / 5);
        setGeometry(QRect(area.left() + (area.width() - size.width()) / 2,
                          area.top() + (area.height() - size.height()) / 2, size.width(), size.height()));
    }
    // Room for a camera's file names beside their icons, but never most of the window.
    const QFontMetrics metrics(RzFileListBox1->font());
    const int names = metrics.horizontalAdvance(QStringLiteral("IMG_20240101_123456_HDR.jpg")) +
                      RzFileListBox1->iconSize().width() +
                      RzFileListBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24;
    // Room for a long file name plus its icon, a scroll bar and 24 pixels, capped at two fifths of
    // the window: a 1536-wide window caps the finder at 614.
    const int finder = std::min(names, width() * 2 / 5);
    const int handle = Splitter2->handleWidth();
    // The picture pane gets the rest less the handle, never below 0.
    Splitter2->setSizes({std::max(0, width() - finder - handle), finder});
    ZoomFit->setChecked(true);
    // Clearing customPercent_ lets RefreshZoom use the checked zoom item.
    customPercent_ = 0;
    RefreshZoom();
}

void TMainForm::SaveSettings() {
    // The last folder stored is the one the program would have listed; one that cannot be listed
    // leaves what is listed.
    try {
        // Makes sure a folder is listed before the settings are written; an Exception from listing
        // is swallowed so that the settings are still saved.
        ListShownFolder();
        ListStartFolder();
    } catch (const Exception&) {
    }
    if (Links.SaveSettings) Links.SaveSettings();
}

void TMainForm::Save1Click(QObject*) { SaveCurrent(); }

void TMainForm::SpeedButton1Click(QObject*) { close(); }

void TMainForm::ZoomClick(QObject* sender) {
    // qobject_cast gives null for a sender that is not an action, and then nothing is checked; a
    // custom percentage is dropped either way.
    if (auto* action = qobject_cast<QAction*>(sender)) action->setChecked(true);
    customPercent_ = 0;
    RefreshZoom();
}

void TMainForm::FilterComboBox1Change(QObject*) { ShowFileCount(); }

void TMainForm::RzDirectoryListBox1Change(QObject*) { ShowFileCount(); }

void TMainForm::Timer1Timer(QObject*) { SetWindowIconByName("XIDLE"); }

void TMainForm::ShowFileCount() {
    const int count = RzFileListBox1->Count();
    // A count of 1 gives "1" followed by oneFileSuffix_; 0, 5 or any other count takes Text(12).
    StatusBar1->SetPanelText(2, QString::number(count) + (count == 1 ? oneFileSuffix_ : Text(12)));
}

void TMainForm::SetWindowIconByName(const char* name) {
    // The name is kept in iconName_ as well as applied as the icon.
    iconName_ = QString::fromLatin1(name);
    setWindowIcon(ProgramIcon(name));
}

} // namespace zapic
