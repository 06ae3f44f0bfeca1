#pragma once
// The scanner kit: the few operations through which the program acquires pictures. Pages come
// out as packed DIBs by handle; whoever holds a handle frees it with FreeDib.
#include <QObject>
#include <QString>
#include <functional>

#include "scan/scan_messages.h"

namespace zapic {

class TCanvas;
struct TPackedDib;

using TDibHandle = TPackedDib*;

class TScanKit : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TScanKit() override = default;

    // Lets the user choose the source of later acquisitions; whether one was chosen is the
    // result. `owner` (may be null) owns the dialog.
    virtual bool TWAIN_SelectImageSource(QWidget* owner) = 0;
    // A whole acquisition from the default source through its own dialog. Returns when the
    // pages have come or the dialog was closed; the program's windows stay usable meanwhile.
    // The result is the first page, also listed; null when none came.
    virtual TDibHandle AcquireFromSource(QWidget* owner, unsigned pixelTypes) = 0;
    // The pages of the last acquisition (0 after a cancel or a failure).
    virtual int AcquiredCount() const = 0;
    virtual TDibHandle AcquiredImageAt(int index) const = 0;
    virtual int DibPixelWidth(TDibHandle dib) const = 0;
    virtual int DibPixelHeight(TDibHandle dib) const = 0;
    // Copies the DIB's (sx, sy, width, height) at 1:1 to (x, y) on the canvas, through its
    // colour table.
    virtual void DrawDibAt(TCanvas& canvas, int x, int y, int width, int height, TDibHandle dib, int sx,
                           int sy) const = 0;
    // Frees a handle; nothing for null.
    virtual void FreeDib(TDibHandle dib) = 0;

    // --- beyond the classic kit
    // An acquisition or a source selection is running: a second one is refused.
    virtual bool Busy() const = 0;
    // The chosen source's name, empty for the first one found; kept for the run.
    virtual QString DefaultSource() const = 0;
    virtual void SetDefaultSource(const QString& name) = 0;

    // How failures reach the user: a box with this title and text, warning icon, OK button.
    // Tests put a recorder in place.
    std::function<void(const QString& title, const QString& text)> ErrorBox;
    // The texts of the kit's dialogs, by UI text number.
    TScanTextSource Texts;

signals:
    // A busy spell began or ended; the windows grey out their scan commands meanwhile.
    void BusyChanged(bool busy);
    // The user chose a source.
    void SourceChosen(const QString& name);
};

} // namespace zapic
