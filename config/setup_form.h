#pragma once
// The configuration dialog. Its controls are the program's live settings: the slide show, the
// JPEG save and the acquisition read a value from its control when they need it, and the
// settings store fills the controls at start and writes them back when the main window closes.
// It also holds the playlist editor and the default playlist file beside the executable.
#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/types.h"
#include "ui/forms.h"
#include "ui/live_settings.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace zapic {

class TColorButton;
class TFileDialog;
class TPlayListBox;

class TSetupForm : public QWidget, public TLiveSettings {
    Q_OBJECT
public:
    explicit TSetupForm(TForms& forms, QWidget* parent = nullptr);

    // --- the live settings, read from the controls
    QWidget* SettingsWindow() override { return this; }
    bool ScannerEnabled() const override;
    void WatchScannerControls(std::function<void()> enabledChanged, std::function<void()> selectSource) override;
    void SetSourceSelectEnabled(bool enabled) override;
    int JPEGQuality() const override;
    bool JPEGProgressive() const override;
    bool JPEGGrayscale() const override;
    int WebPQuality() const override;
    bool WebPLossless() const override;
    int SlideDelaySeconds() const override;
    bool RunAutomatically() const override;
    bool RunContinuously() const override;
    bool FitSlides() const override;
    bool KeepZoom() const override;
    bool PlayAnimations() const override;
    bool ShowFilename() const override;
    bool UsePlaylist() const override;
    bool RandomizeSlideshow() const override;
    QStringList PlaylistEntries() const override;
    void ReloadDefaultPlaylist() override { LoadDefaultPlaylist(); }

    // --- pages and controls
    QTabWidget* PageControl1 = nullptr;
    QWidget *General = nullptr, *Slideshow = nullptr, *FileOptions = nullptr;
    // General
    QLabel *Label5 = nullptr, *Label1 = nullptr;
    QGroupBox *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    TColorButton* CB1 = nullptr;
    QPushButton *asocBMP = nullptr, *asocJPG = nullptr, *srcSelect = nullptr;
    QCheckBox* UseScanner = nullptr;
    QCheckBox* KeepZoomBox = nullptr;
    QCheckBox* PlayAnimationsBox = nullptr;
    // Slideshow
    QLabel *Label4 = nullptr, *Label2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox *Autoslide = nullptr, *fitslides = nullptr, *loop = nullptr, *showpath = nullptr,
              *useplaylist = nullptr, *randplaylist = nullptr;
    QSpinBox* SlideDelay = nullptr; // seconds, 0 to 30
    // the playlist editor
    QFrame* Panel2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton *PLload = nullptr, *PLsave = nullptr, *PLaddDir = nullptr, *PLaddfile = nullptr,
                *Pldelfile = nullptr, *PLclear = nullptr;
    TPlayListBox* PlayList = nullptr;
    QLabel* entries = nullptr; // the count line
    TFileDialog *OpenPL = nullptr, *SavePL = nullptr, *AddFile = nullptr;
    // File Options
    QLabel *Label3 = nullptr, *Label7 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QSlider* JPEGquality = nullptr; // 1 to 100
    QCheckBox *JPEGProEnc = nullptr, *JPEGGray = nullptr;
    QGroupBox* GroupBox5 = nullptr; // WebP
    QLabel* Label8 = nullptr;        // its quality caption
    QSlider* WebPquality = nullptr;  // 1 to 100
    QCheckBox* WebPLosslessBox = nullptr;
    // bottom bar
    QWidget* Panel1 = nullptr;
    QPushButton *Button2 = nullptr, *Button1 = nullptr; // OK, Cancel

    // --- texts loaded at creation
    QString NoEntriesText;
    QString EntriesSuffix;
    QString EntrySuffix; // after a count of one
    QString AssocDoneSuffix;
    QString QualityCaption;

    // Path of the playlist file last loaded or saved in the editor; kept by the settings store.
    QString PlaylistFileName;

    // The options that Cancel puts back, taken when the dialog is shown: every option of the
    // dialog (the background colour is applied only by OK, the playlist is no option).
    struct TSavedOptions {
        bool RunAutomatically = false;
        int Delay = 5;
        bool RunContinuously = false, FitSlides = false, UsePlaylist = false, Randomize = false, ShowFileName = false;
        int JPEGQuality = 85;
        bool Progressive = false, Grayscale = false;
        int WebPQuality = 75;
        bool WebPLossless = false;
        bool UseScanner = false, KeepZoom = false, PlayAnimations = true;
    } SavedOptions;

    // --- playlist operations
    // The user's default playlist, which every way out of the dialog writes.
    QString DefaultPlaylistFile() const;
    // The copy beside the program, read only while the user has none.
    QString ShippedPlaylistFile() const;
    // Refills the list from the default playlist file; any failure leaves the list as it was.
    void LoadDefaultPlaylist();
    // Writes the list to the default playlist file; raises EFCreateError when it cannot.
    void SaveDefaultPlaylist();
    void ShowEntryCount();
    // Adds the ".jpg" and ".bmp" files of folder/name (and of every real folder below it when
    // subfolders is set); symbolic links to folders are never entered.
    void AddFolderToPlaylist(const QString& folder, const QString& name, bool subfolders);

    // --- event handlers
    void FormCreate();
    void FormShow();
    // False when the default playlist could not be written: OK and the title bar's close then
    // keep the dialog open, Cancel closes it all the same.
    bool FormClose();
    void PageControl1Change(QObject* sender);
    void AutoslideClick(QObject* sender);
    void JPEGqualityChange(QObject* sender);
    void WebPqualityChange(QObject* sender);
    void Button2Click(QObject* sender);
    void Button1Click(QObject* sender);
    void CB1Click(QObject* sender);
    // Both association buttons; tells them apart by the sender's name.
    void asocGIFClick(QObject* sender);
    void PLloadClick(QObject* sender);
    void PLsaveClick(QObject* sender);
    void PLaddDirClick(QObject* sender);
    void PLaddfileClick(QObject* sender);
    void PldelfileClick(QObject* sender);
    void PLclearClick(QObject* sender);
    void PlayListKeyDown(QObject* sender, int key);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TForms& forms_;
    bool cancelling_ = false;

private:
    void BuildGeneralPage();
    void BuildSlideshowPage();
    void BuildPlaylistEditor(QWidget* page);
    void BuildFileOptionsPage();
    void ShowQualityCaption();
    void ShowWebPQualityCaption();
    TSavedOptions CurrentOptions() const;
    QString GetLangText(int number) const;
    // Runs a handler; a failure it does not catch goes to the application's error box.
    template <typename F>
    void Guarded(F&& handler);

    bool centred_ = false;
};

} // namespace zapic
