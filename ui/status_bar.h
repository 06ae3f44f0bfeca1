#pragma once
// A status bar of fixed panels, each showing one text.
#include <QStatusBar>
#include <vector>

class QLabel;

namespace zapic {

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct PanelSpec {
        int Width;
        Qt::Alignment Alignment;
        bool Bevel;
    };
    TStatusBar(const std::vector<PanelSpec>& panels, QWidget* parent = nullptr);

    int PanelCount() const { return int(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    std::vector<QLabel*> panels_;
};

} // namespace zapic
