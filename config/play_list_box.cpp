/*
 * A list widget that keeps its entries sorted without regard to case. SetItems stable-sorts a
 * whole list, Add inserts one entry at its sorted place, and AddItems picks between the two by how
 * many entries arrive.
 */
#include "config/play_list_box.h"

#include <algorithm>

namespace zapic {

bool PlayListLess(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

TPlayListBox::TPlayListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
}

QStringList TPlayListBox::Items() const {
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i) items << item(i)->text();
    return items;
}

void TPlayListBox::SetItems(QStringList items) {
    std::stable_sort(items.begin(), items.end(), PlayListLess);
    // Updates are paused so that the widget repaints once, not once per entry.
    setUpdatesEnabled(false);
    clear();
    addItems(items);
    setUpdatesEnabled(true);
}

void TPlayListBox::Add(const QString& text) {
    const QStringList items = Items();
    // This relies on the entries already being sorted. upper_bound places the new entry after any
    // entry equal to it ignoring case, so "a.jpg" added to {"A.jpg", "b.jpg"} goes to index 1.
    const auto at = std::upper_bound(items.begin(), items.end(), text, PlayListLess);
    insertItem(int(at - items.begin()), text);
}

void TPlayListBox::AddItems(const QStringList& added) {
    if (added.size() == 1) {
        Add(added.first());
        return;
    }
    // The current entries come first, so the stable sort keeps them ahead of equal new ones.
    SetItems(Items() + added);
}

int TPlayListBox::SelCount() const { return int(selectedItems().size()); }

void TPlayListBox::DeleteSelected() {
    setUpdatesEnabled(false);
    // Going backwards means that taking an item out does not shift the entries still to be
    // checked.
    for (int i = count() - 1; i >= 0; --i)
        if (item(i)->isSelected()) delete takeItem(i);
    setUpdatesEnabled(true);
}

void TPlayListBox::SetItemHeight(int height) {
    setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(height));
}

} // namespace zapic
