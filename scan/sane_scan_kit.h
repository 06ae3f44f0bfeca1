#pragma once
// The scanner kit over SANE. An acquisition opens the default source (the one chosen, else the
// first SANE finds), shows the scan dialog over its options and reads the pages on a worker
// thread while the dialog and the program's windows go on being served; SANE is initialised
// for each acquisition or selection and closed again at its end.
#include <memory>
#include <set>
#include <vector>

#include "scan/sane_api.h"
#include "scan/scan_kit.h"

class QDialog;

namespace zapic {

class TSaneScanKit : public TScanKit {
    Q_OBJECT
public:
    explicit TSaneScanKit(std::unique_ptr<TSaneApi> api, QObject* parent = nullptr);
    // Frees the pages no one took.
    ~TSaneScanKit() override;

    bool TWAIN_SelectImageSource(QWidget* owner) override;
    TDibHandle AcquireFromSource(QWidget* owner, unsigned pixelTypes) override;
    int AcquiredCount() const override { return int(acquired_.size()); }
    TDibHandle AcquiredImageAt(int index) const override;
    int DibPixelWidth(TDibHandle dib) const override;
    int DibPixelHeight(TDibHandle dib) const override;
    void DrawDibAt(TCanvas& canvas, int x, int y, int width, int height, TDibHandle dib, int sx,
                   int sy) const override;
    void FreeDib(TDibHandle dib) override;

    bool Busy() const override { return busy_; }
    QString DefaultSource() const override { return defaultSource_; }
    void SetDefaultSource(const QString& name) override { defaultSource_ = name; }

    // Pages handed out and not yet freed.
    int OutstandingDibs() const { return int(live_.size()); }

signals:
    // The scan dialog or the source selection has been made and is about to be shown.
    void DialogShown(QDialog* dialog);

private:
    class TBusy;
    bool OpenManager();
    void Report(const QString& text);
    void RunSession(QWidget* owner, SANE_Handle handle, const QString& title);
    TDibHandle Keep(TPackedDib page);

    std::unique_ptr<TSaneApi> api_;
    std::vector<TDibHandle> acquired_;
    std::set<TDibHandle> live_;
    bool busy_ = false;
    QString defaultSource_;
};

} // namespace zapic
