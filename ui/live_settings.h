#pragma once
// The configuration dialog's controls are the program's live settings. The other windows read
// them through this view at the moment they need a value, and keep no copy; the dialog itself
// implements it, so that no window includes another window's header for a setting.
#include <QStringList>
#include <functional>

class QWidget;

namespace zapic {

class TLiveSettings {
public:
    virtual ~TLiveSettings() = default;

    // The dialog as a window: the parent of the scanner's own dialogs.
    virtual QWidget* SettingsWindow() = 0;
    virtual bool ScannerEnabled() const = 0;
    // The scanner controls: `enabledChanged` runs when scanning is switched on or off,
    // `selectSource` when the source is to be chosen.
    virtual void WatchScannerControls(std::function<void()> enabledChanged, std::function<void()> selectSource) = 0;
    virtual void SetSourceSelectEnabled(bool enabled) = 0;
    // The zoom and scroll position stay when the next picture opens.
    virtual bool KeepZoom() const = 0;
    // An animation chosen in the file list plays (else its first frame shows as a still).
    virtual bool PlayAnimations() const = 0;

    // Saving as JPEG.
    virtual int JPEGQuality() const = 0; // 1 to 100
    virtual bool JPEGProgressive() const = 0;
    virtual bool JPEGGrayscale() const = 0;
    // Saving as WebP.
    virtual int WebPQuality() const = 0; // 1 to 100
    virtual bool WebPLossless() const = 0;

    // The slide show.
    virtual int SlideDelaySeconds() const = 0;
    virtual bool RunAutomatically() const = 0;
    virtual bool RunContinuously() const = 0;
    virtual bool FitSlides() const = 0;
    virtual bool ShowFilename() const = 0;
    virtual bool UsePlaylist() const = 0;
    virtual bool RandomizeSlideshow() const = 0;
    virtual QStringList PlaylistEntries() const = 0;
    // Refills the playlist from the default playlist file; a failure leaves it as it was.
    virtual void ReloadDefaultPlaylist() = 0;
};

} // namespace zapic
