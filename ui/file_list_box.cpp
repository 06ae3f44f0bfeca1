#include "ui/file_list_box.h"

#include <QAbstractListModel>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMouseEvent>
#include <algorithm>

#include "ui/natural_order.h"
#include "ui/program_icons.h"

namespace zapic {

class TFileListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(names.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= names.size()) return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return names[index.row()];
        if (role == Qt::DecorationRole) return FileTypeIcon(names[index.row()]);
        return {};
    }
    void Reset(QStringList list) {
        beginResetModel();
        names = std::move(list);
        endResetModel();
    }
    QStringList names;
};

TFileListBox::TFileListBox(QWidget* parent) : QListView(parent), model_(new TFileListModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    // A click moves the current item before it selects it, so the pick is reported once the
    // selection has followed; a click on the selected item changes nothing and is told apart.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (ItemIndex() >= 0) emit ItemPicked();
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const bool again = pressedOnSelected_ && index.row() == ItemIndex();
        pressedOnSelected_ = false;
        if (again) emit ItemPicked();
    });
}

void TFileListBox::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    pressedOnSelected_ = at.isValid() && at.row() == ItemIndex();
    QListView::mousePressEvent(event);
}

void TFileListBox::SetItemHeight(int height) {
    setStyleSheet(QStringLiteral("QListView::item { height: %1px; }").arg(height));
}

void TFileListBox::SetDirectory(const QString& directory) {
    directory_ = directory;
    Update();
}

void TFileListBox::SetMask(const QString& mask) {
    mask_ = TFileMask(mask);
    Update();
}

void TFileListBox::Update() {
    QStringList names;
    if (!directory_.isEmpty()) {
        // Dot-files stay out of the list, as on every file list of this desktop.
        QDirIterator it(directory_, QDir::Files | QDir::System);
        while (it.hasNext()) {
            it.next();
            QString name = it.fileName();
            if (mask_.Matches(name)) names << std::move(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        int order = NaturalCompare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    QSignalBlocker block(selectionModel());
    model_->Reset(std::move(names));
}

int TFileListBox::Count() const { return int(model_->names.size()); }

const QStringList& TFileListBox::Items() const { return model_->names; }

int TFileListBox::ItemIndex() const {
    QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void TFileListBox::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) {
        selectionModel()->clear();
        return;
    }
    QModelIndex item = model_->index(index);
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    scrollTo(item);
}

QString TFileListBox::FullPath(int index) const {
    if (index < 0 || index >= Count()) return {};
    return QDir(directory_).filePath(model_->names[index]);
}

QString TFileListBox::FileName() const { return FullPath(ItemIndex()); }

} // namespace zapic
