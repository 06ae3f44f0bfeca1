/*
 * Shows the SANE sources as "vendor model (name)" rows, in the same order as the stored vector. It
 * preselects the row whose name matches `current`, or otherwise the first row. Chosen maps the
 * selected row back to a source name by index.
 */
#include "scan/source_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zapic {

TSourceDialog::TSourceDialog(const std::vector<TScanSource>& sources, const QString& current, QWidget* parent,
                             const TScanTextSource& texts)
    : QDialog(parent), sources_(sources) {
    setObjectName(QStringLiteral("SourceDialog"));
    setWindowTitle(ScanText(texts, 226, "Select Source"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(sources_.empty() ? ScanText(texts, 227, "No scanner was found.") : ScanText(texts, 228, "Sources:"), this);
    layout->addWidget(label);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("SourceList"));
    for (const TScanSource& s : sources_) {
        // Trimming drops the joining space when the vendor or model is empty, so vendor "" and
        // model "X" give "X".
        QString text = (s.Vendor + QLatin1Char(' ') + s.Model).trimmed();
        text += QStringLiteral(" (") + s.Name + QLatin1Char(')');
        list_->addItem(text);
        // When several sources share the name, the last match stays selected.
        if (s.Name == current) list_->setCurrentRow(list_->count() - 1);
    }
    if (list_->currentRow() < 0 && list_->count() > 0) list_->setCurrentRow(0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(ScanText(texts, 229, "Select"));
    buttons->button(QDialogButtonBox::Cancel)->setText(ScanText(texts, 218, "Cancel"));
    // With no sources, Select stays disabled, so accepting leaves Chosen empty.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!sources_.empty());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TSourceDialog::Chosen() const {
    const int row = list_->currentRow();
    // Rows were added in vector order, so the row index is also the source index.
    return row >= 0 && size_t(row) < sources_.size() ? sources_[size_t(row)].Name : QString();
}

} // namespace zapic
