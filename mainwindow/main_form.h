#pragma once
// The main window: file-finder pane, image pane, tool bar, status bar and the pop-up menu
// through which every command is reached. It keeps the state that the other windows read.
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "formats/open_picture.h"
#include "ui/forms.h"

class QAction;
class QActionGroup;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;

namespace zapic {

// The file list's first filter entry: `label` with every extension the registry can show, as
// "label (*.bmp;*.png;...)|*.bmp;*.png;...".
QString AllPicturesFilter(const QString& label);

class TAnimation;
class TAnimationPlayer;
class TDirectoryListBox;
class TDriveComboBox;
class TFileDialog;
class TFileDrag;
class TFileFactsForm;
class TFileListBox;
class TFilterComboBox;
class TImage;
class TPlayerBar;
class TMainFormPreload;
class TPreloadCache;
class TScrollBox;
class TTimelinePanel;
class TServices;
class TStatusBar;

// Where the program runs from and what it was started with: main() hands over the picture named
// on its command line; tests set both.
struct TStartup {
    QString ProgramFolder; // empty: the executable's folder
    QString FirstArgument; // the picture to open at the first show; empty: none
    // Without stored settings the window takes the first-run place, size and zoom; false keeps
    // the design values (tests that count on them).
    bool FirstRunDefaults = true;
};

// What the main window asks of the windows and subsystems beside it: the composition root fills
// this once every window exists, so the main window never includes their folders. An unset
// entry does nothing.
struct TMainFormLinks {
    QWidget* SlideShowWindow = nullptr;
    QWidget* SetupWindow = nullptr;
    std::function<void()> LoadSettings;
    std::function<void()> SaveSettings;
    // A picture from the scanner, or none when nothing was acquired.
    std::function<std::unique_ptr<class TBitmap>()> Acquire;
    // Ties the configuration dialog's scanner controls to the acquisition; at the first show.
    std::function<void()> ConnectScanCommands;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TForms& forms, TStartup startup = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // UI text `number` of the language library in the program folder; empty when missing.
    QString GetLangText(int number) const;
    // The executable's folder, with a trailing slash.
    const QString& ProgramFolder() const { return programFolder_; }
    const QString& HelpFile() const { return helpFile_; }
    QString FirstArgument() const { return firstArgument_; }
    TForms& Forms() const { return forms_; }
    TServices& Services() const { return *forms_.Services; }
    TMainFormLinks Links;

    // --- state read and written by the other windows
    QString CurrentFile;
    int32_t NaturalWidth = 0;
    int32_t NaturalHeight = 0;
    bool ImageUnsaved = false;
    bool FullScreen = false;
    int32_t SavedClientWidth = 0, SavedClientHeight = 0, SavedLeft = 0, SavedTop = 0;
    bool CommandLinePending = true;
    bool SettingsLoaded = false;
    // The settings' last folder. Not listed when a picture named on the command line is about
    // to have its own folder listed: that listing would replace it at once.
    void ListLastFolder(const QString& folder);

    // --- components
    QWidget* CoolBar1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton *SlideButton = nullptr, *WallpButton = nullptr, *AquireButton = nullptr, *SaveButton = nullptr,
                *FullScrBtn = nullptr, *CfgBtn = nullptr, *HelpMe = nullptr;
    QAction *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton4 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QSplitter* Splitter2 = nullptr; // image pane | file-finder pane
    QSplitter* Splitter1 = nullptr; // folder tree / file list
    QWidget *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr, *Panel4 = nullptr, *Panel5 = nullptr,
            *Panel6 = nullptr, *Panel7 = nullptr;
    TDriveComboBox* RzDriveComboBox1 = nullptr;
    TDirectoryListBox* RzDirectoryListBox1 = nullptr;
    TFilterComboBox* FilterComboBox1 = nullptr;
    TFileListBox* RzFileListBox1 = nullptr;
    TScrollBox* ScrollBox1 = nullptr;
    TImage* Image1 = nullptr;
    QMenu *MainPop = nullptr, *HelpMenu = nullptr, *Zoombie = nullptr;
    QAction *SlideShow1 = nullptr, *SetasWallpaper1 = nullptr, *N4 = nullptr, *Aquire1 = nullptr, *Save1 = nullptr,
            *N3 = nullptr, *FullScreen1 = nullptr, *HideFileselector1 = nullptr, *setupzapic = nullptr, *N2 = nullptr,
            *Zoom25 = nullptr, *Zoom50 = nullptr, *Zoom100 = nullptr, *Zoom200 = nullptr, *Zoom300 = nullptr,
            *ZoomFit = nullptr, *N1 = nullptr, *Exit1 = nullptr;
    QAction *Contents = nullptr, *KeywordSearch1 = nullptr, *N5 = nullptr, *About1 = nullptr;
    QActionGroup* ZoomGroup = nullptr;
    QTimer* Timer1 = nullptr;
    TFileDialog* SaveDialog1 = nullptr;
    TFileDrag* FileDrag1 = nullptr;

    // --- browsing: keys for the file list, zoom steps, turning, trash, clipboard, file facts
    QAction *NextFile = nullptr, *PreviousFile = nullptr, *FirstFile = nullptr, *LastFile = nullptr;
    QAction *ZoomIn = nullptr, *ZoomOut = nullptr, *ZoomFitKey = nullptr, *ZoomActualKey = nullptr;
    // The file list's own menu, on the file right-clicked, and F5 to read the folder again.
    QMenu* FileMenu = nullptr;
    QAction *FileOpen1 = nullptr, *FileCopyPath1 = nullptr, *FileOpenFolder1 = nullptr, *FileTrash1 = nullptr,
            *ReloadList1 = nullptr;
    QAction *RotateLeft1 = nullptr, *RotateRight1 = nullptr, *FlipHorizontal1 = nullptr, *FlipVertical1 = nullptr,
            *SaveRotation1 = nullptr, *N6 = nullptr, *CopyPicture1 = nullptr, *PastePicture1 = nullptr,
            *CopyPath1 = nullptr, *OpenFolder1 = nullptr, *FileFacts1 = nullptr, *MoveToTrash1 = nullptr,
            *N7 = nullptr;
    // --- the animation player under the image pane, its timeline and its keys (the player, bar
    // and timeline are null until the first animation is shown)
    TAnimationPlayer* Player1 = nullptr;
    TPlayerBar* PlayerBar1 = nullptr;
    TTimelinePanel* Timeline1 = nullptr;
    QAction *PauseKey = nullptr, *FrameBackKey = nullptr, *FrameNextKey = nullptr, *SlowerKey = nullptr,
            *FasterKey = nullptr;
    // The "Play animations" option (on without a configuration dialog).
    bool PlayAnimations() const;

    enum class TFileStep { First, Previous, Next, Last };
    // Moves the file list's selection, so the file loads as for a click.
    void StepFile(TFileStep step);
    // The percentage the picture is shown at now.
    int32_t ShownPercent() const { return shownPercent_; }
    // One zoom step in (+1) or out (-1), keeping the viewport point `anchor` still.
    void ZoomStep(int direction, QPoint anchor);
    // Shows the picture at `percent` %, checking the zoom item of that percentage or none.
    void SetZoomPercent(int32_t percent, QPoint anchor);
    // The zoom item last chosen (menu, keys F and 1, settings), which zoom steps leave as it
    // is: a new picture opens at it, and the settings store it.
    QAction* ZoomChoice() const { return zoomChoice_; }
    // A quarter turn (quarterTurns 1: right, -1: left) or a mirror image of the shown picture.
    void TurnPicture(int quarterTurns, bool mirrorHorizontal, bool mirrorVertical);
    void SaveRotation();
    void MoveToTrash();
    void CopyPicture();
    void PastePicture();
    void CopyPath();
    void OpenContainingFolder();
    // Asks, then moves `file` to the trash; the shown file is followed by the next in the list.
    void MoveFileToTrash(const QString& file);
    // The file list's menu on the file at `at` (the list's viewport), or the window's menu
    // where there is none (mainwindow/main_form_file_menu.cpp).
    void ShowFileMenu(QPoint at);
    void ShowFileFacts();
    // The file facts window, while it is open, shows the picture shown now.
    void FollowFileFacts();
    // The help window, made at its first use (main_form_modes.cpp).
    class THelpWindow& HelpWindow();
    // The neighbours of the shown file, decoded ahead (main_form_preload.cpp).
    TPreloadCache& Preloads();

    // --- operations
    void LoadLang();
    void RefreshZoom();
    // The zoom the picture is shown at in a pane of `pane` (the scroll box's outer size).
    int32_t ZoomPercent(QSize pane) const;
    void LoadFile();
    void OpenCommandLine();
    // Save As: the format is the one the typed extension names, else the type chosen in the
    // list (after asking). A failure is shown with the file's name and ends in EAbort.
    void SaveCurrent();
    void checkSaveState();
    // Write the shown picture to path; an existing file is replaced only by a complete one.
    void SaveAsBitmap(const QString& path);
    void SaveAsJPEG(const QString& path);
    // PNG keeps the picture's alpha; WebP takes its own quality and lossless settings.
    void SaveAsPNG(const QString& path);
    void SaveAsWebP(const QString& path);
    // False when the user cancelled the GIF choices (mainwindow/main_form_save_gif.cpp).
    bool SaveAsGIF(const QString& path);
    // Shows the GIF choices modally; tests put in one that sets the controls and answers.
    std::function<bool(class TGIFSaveForm&)> RunGIFSaveForm;
    void LoadSettings();
    void SaveSettings();
    // With no settings stored yet: about 80 % of the work area, centred; a file list wide enough
    // for names; zoomed to fit.
    void ApplyFirstRunDefaults();
    // Window icon of the moment: the main, bad-file or idle icon, by resource name.
    void SetWindowIconByName(const char* name);
    QString WindowIconName() const { return iconName_; }
    // Bad-file handling: bad-file icon, the critical-stop sound, a warning with UI text.
    void ShowBadFile(int textNumber);
    void ShowBadFile(const QString& message);
    // The message for a picture that did not open: its own for a format known but not shown
    // and for content of no known format, else the text numbered `fallback`.
    QString BadPictureText(const std::exception& error, int fallback) const;
    // Opens the file into Image1 by the decoder its content asks for.
    void LoadPicture(const std::string& name);
    // How the image pane opens a picture: an animation to play when animations play, a large
    // JPEG left to decode at its first paint.
    TOpenOptions PaneOpenOptions() const;
    // Puts an opened picture on the pane (its animation to the player) and tells its damage.
    void ShowOpened(TOpenedPicture picture);
    // Runs a command handler; a failure it does not catch goes to the application's error box.
    template <typename F>
    void Guarded(F&& handler);

    // --- event handlers
    void FormCreate();
    void FormShow();
    void FormResize();
    // False when closing was stopped (a failed save of the unsaved picture).
    bool FormClose();
    // The session or the system ends the program (SIGTERM, logout): the window closes as on a
    // normal exit, without the question about an unsaved picture, which no one may be there to
    // answer. Settings never read are not written over the stored ones.
    void EndSession();
    void SlideShow1Click(QObject* sender);
    void SetasWallpaper1Click(QObject* sender);
    void Aquire1Click(QObject* sender);
    void Save1Click(QObject* sender);
    void SpeedButton2Click(QObject* sender);
    void FFHideBtnClick(QObject* sender);
    void Panel1Click(QObject* sender);
    void ZoomClick(QObject* sender);
    void SpeedButton1Click(QObject* sender);
    void ContentsClick(QObject* sender);
    void KeywordSearch1Click(QObject* sender);
    void About1Click(QObject* sender);
    void FileDrag1Drop(QObject* sender);
    void FilterComboBox1Change(QObject* sender);
    void RzDirectoryListBox1Change(QObject* sender);
    void Timer1Timer(QObject* sender);

signals:
    // The main window has closed: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildComponents();
    void BuildMenus();
    void BuildToolBar();
    void BuildFileFinder();
    void BuildImagePane();
    void ShowFileCount();
    // Where Save As starts: the shown file's folder, name and own format.
    void PrepareSaveDialog();
    void ShowWindow(QWidget* window);
    void ReportUncaught(const std::exception& error);
    void ShowDamage(bool damaged);
    void ConnectFirstPaint();
    void PrepareFirstPaint();
    QString Text(int number) const;
    // Shared tail of the command-line open and the drop: measure and zoom the picture.
    void MeasureOpenedPicture();
    void BuildBrowseCommands();
    void BuildFileMenu();
    // Opens a folder through the desktop; says so when no program there shows folders.
    void OpenFolder(const QString& folder);
    void UpdateBrowseCommands();
    // A new picture is shown: no turns to save.
    void ForgetTurns();
    // The file whose picture is shown; empty for an acquired or pasted one.
    QString ShownFile() const;
    // Shows a picture that is no file's (pasted, scanned): unsaved; the title names it `title`
    // (left as it was when empty).
    void ShowNewPicture(std::unique_ptr<class TBitmap> bitmap, const QString& title);
    bool eventFilterBrowse(QObject* watched, QEvent* event);
    // The player's keys; the player, its bar and timeline come with the first animation shown.
    void BuildPlayer();
    void EnsurePlayer();
    // In full screen the bar stands over the pane's bottom edge, shown while the mouse is there.
    void PlacePlayerBar();
    bool eventFilterPlayer(QObject* watched, QEvent* event);
    // Around the zoom of a newly opened picture: with "Keep zoom" the zoom step and the scroll
    // position stay, without it the picture opens at the zoom item's percentage, from its top.
    QPoint PlaceBeforeNewPicture();
    void PlaceNewPicture(QPoint scroll);
    // Once the picture shows, the file list lists its folder with it selected (not reloaded).
    void ListFolderOf(const QString& file);
    // The folder the program started in, listed once the window shows, unless the settings or a
    // picture named on the command line chose another one first.
    void ListStartFolder();
    bool startFolderPending_ = false;
    // The folder and name of the picture whose folder is still to be listed.
    std::optional<std::pair<QString, QString>> shownFolder_;
    void ListShownFolder();
    // Preloading: the picture that leaves is kept while it is a neighbour; a preloaded picture
    // is shown without a decode (false: none is ready); once a picture shows, its neighbours
    // are decoded ahead.
    void PreloadLeaving();
    bool ShowPreloaded(const std::string& name);
    void PreloadNeighbours();

    TForms& forms_;
    QString programFolder_;
    QString firstArgument_;
    QString helpFile_;
    QString iconName_;
    bool created_ = false;
    bool firstRunDefaults_ = true;
    bool endingSession_ = false;
    // Texts loaded once at creation and used later.
    QString texts_[100];
    QString oneFileSuffix_; // after a file count of one
    int32_t shownPercent_ = 100;
    int32_t customPercent_ = 0; // a zoom step that is none of the zoom items; 0: none
    int wheelDelta_ = 0;
    std::optional<TFileStep> pendingStep_; // a key pressed while the folder was being read
    // The JPEG shown was opened from the file list and decodes later: a failure is a bad file.
    bool badFileIfUndecodable_ = false;
    // The zoom item a new picture opens at when "Keep zoom" is off (main_form_browse.cpp).
    QAction* zoomChoice_ = nullptr;
    bool steppingZoom_ = false;
    // The turns and mirrors applied to the file's picture since it loaded, as a transform of
    // the square's symmetry group: `transformTurns_` right turns after an optional mirror.
    int transformTurns_ = 0;
    bool transformMirrored_ = false;
    bool turnedOnly_ = false; // unsaved only by those turns, so the file can take them losslessly
    TFileFactsForm* fileFacts_ = nullptr;
    class THelpWindow* helpWindow_ = nullptr;
    QString menuFile_; // the file the file list's menu was opened on
    std::shared_ptr<TMainFormPreload> preload_;
};

template <typename F>
void TMainForm::Guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ReportUncaught(error);
    }
}

} // namespace zapic
