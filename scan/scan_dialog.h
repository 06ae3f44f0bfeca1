#pragma once
// The source's own dialog, which SANE devices do not have: the device's mode (colour, grey,
// line art), resolution, scan area and document source, then Scan with a progress bar and a
// Cancel that stops the device. It is not modal: the program's windows stay usable.
#include <QDialog>
#include <string>
#include <vector>

#include "scan/sane_options.h"
#include "scan/scan_messages.h"

class QComboBox;
class QDoubleSpinBox;
class QImage;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace zapic {

class TScanDialog : public QDialog {
    Q_OBJECT
public:
    TScanDialog(TSaneOptions& options, const QString& deviceTitle, QWidget* parent = nullptr,
                const TScanTextSource& texts = {});

    // Puts the controls' values into the device; what it refuses keeps the device's value.
    void ApplySettings();
    // The chosen document source is a feeder: pages come until it is empty.
    bool FeederChosen() const;

    void SetScanning(bool scanning);
    // fraction < 0: the page's size is not known.
    void SetProgress(int page, double fraction);
    // The device offers a quick low-resolution pass of the whole glass.
    bool PreviewOffered() const { return preview_ != nullptr; }
    void ShowPreview(const QImage& image);
    bool Scanning() const { return scanning_; }

signals:
    void ScanRequested();
    void PreviewRequested();
    void CancelRequested();

public slots:
    void reject() override;

private:
    struct ModeChoice {
        QString Label;
        std::string DeviceMode;
        int Depth = 0; // 0: the device's own
    };
    void BuildModes();
    void BuildResolution();
    void BuildArea();
    QDoubleSpinBox* AreaBox(const char* option, const char* objectName);

    QString Text(int number, const char* english) const { return ScanText(texts_, number, english); }

    TSaneOptions& options_;
    TScanTextSource texts_;
    std::vector<ModeChoice> modes_;
    QComboBox* source_ = nullptr;
    QComboBox* mode_ = nullptr;
    QSpinBox* resolution_ = nullptr;
    QComboBox* resolutionList_ = nullptr;
    QDoubleSpinBox *left_ = nullptr, *top_ = nullptr, *right_ = nullptr, *bottom_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* preview_ = nullptr;
    QLabel* previewImage_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* settings_ = nullptr;
    bool scanning_ = false;
};

} // namespace zapic
