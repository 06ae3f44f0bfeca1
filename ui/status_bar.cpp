/*
 * Builds one label per panel spec, named Panel0, Panel1 and so on, with the spec's minimum width,
 * alignment and frame. Reading or setting text at an index outside the panels does nothing, and
 * reading it returns an empty string.
 */
#include "ui/status_bar.h"

#include <QLabel>

namespace zapic {

TStatusBar::TStatusBar(const std::vector<PanelSpec>& panels, QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    for (size_t i = 0; i < panels.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setMinimumWidth(panels[i].Width);
        label->setAlignment(panels[i].Alignment | Qt::AlignVCenter);
        label->setFrameShape(panels[i].Bevel ? QFrame::StyledPanel : QFrame::NoFrame);
        label->setContentsMargins(4, 0, 4, 0);
        // Only the last panel stretches, so it takes up whatever width the others leave.
        addWidget(label, i + 1 == panels.size() ? 1 : 0);
        panels_.push_back(label);
    }
}

QString TStatusBar::PanelText(int index) const {
    if (index < 0 || index >= PanelCount()) return {};
    return panels_[size_t(index)]->text();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount()) return;
    panels_[size_t(index)]->setText(text);
}

} // namespace zapic
