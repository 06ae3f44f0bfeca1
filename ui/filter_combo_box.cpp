#include "ui/filter_combo_box.h"

#include "ui/file_list_box.h"

namespace zapic {

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (fileList_) fileList_->SetMask(Mask());
        emit FilterChanged();
    });
}

void TFilterComboBox::SetFilter(const QString& filter) {
    filter_ = filter;
    masks_.clear();
    QSignalBlocker block(this);
    clear();
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        addItem(parts[i]);
        masks_ << parts[i + 1];
    }
    setCurrentIndex(masks_.isEmpty() ? -1 : 0);
    if (fileList_) fileList_->SetMask(Mask());
}

QString TFilterComboBox::Mask() const {
    int index = currentIndex();
    if (index < 0 || index >= masks_.size()) return QStringLiteral("*.*");
    return masks_[index];
}

} // namespace zapic
