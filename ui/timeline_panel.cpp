/*
 * Shows one row per frame of the player's animation and keeps the current row and the player's
 * frame in step in both directions. Fill builds the rows when the panel is first shown, or when a
 * new animation is attached while the panel is visible. following_ is set while the code itself
 * moves the selection, so that move is not sent back to the player as a user's choice.
 */
#include "ui/timeline_panel.h"

#include <QHeaderView>
#include <QPixmap>

#include "ui/animation_player.h"

namespace zapic {

namespace {
// The column headings are consecutive texts starting at FirstColumnText, in Column order.
enum : int { FirstColumnText = 359, NoneText = 365 };
enum Column { FrameColumn, DelayColumn, DisposalColumn, TransparentColumn, PositionColumn, SizeColumn, ColumnCount };
} // namespace

TTimelinePanel::TTimelinePanel(TAnimationPlayer& player, TTextSource text, QWidget* parent)
    : QTreeWidget(parent), player_(player), text_(std::move(text)) {
    setObjectName(QStringLiteral("TimelinePanel"));
    setColumnCount(ColumnCount);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIconSize(QSize(ThumbnailSide, ThumbnailSide));
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Changes made by Fill or FollowShownFrame are ignored; a user's choice shows that frame
        // in the player.
        if (following_ || !item) return;
        player_.ShowFrame(indexOfTopLevelItem(item));
    });
    connect(&player_, &TAnimationPlayer::Changed, this, &TTimelinePanel::FollowShownFrame);
    connect(&player_, &TAnimationPlayer::AttachedChanged, this, [this] {
        // A new animation makes the rows out of date; a hidden panel refills itself the next time
        // it is shown.
        filled_ = false;
        clear();
        if (isVisible()) Fill();
    });
    LoadTexts();
}

void TTimelinePanel::LoadTexts() {
    QStringList labels;
    for (int column = 0; column < ColumnCount; ++column) labels << text_(FirstColumnText + column);
    setHeaderLabels(labels);
}

void TTimelinePanel::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    if (!filled_) Fill();
}

void TTimelinePanel::Fill() {
    following_ = true;
    clear();
    // This stays false when no animation is attached, so the next show tries again and
    // FollowShownFrame does nothing.
    filled_ = player_.Attached();
    const int count = player_.FrameCount();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < count; ++i) {
        const TAnimationFrameFacts facts = player_.Facts(i);
        auto* item = new QTreeWidgetItem;
        item->setText(FrameColumn, QString::number(i + 1));
        item->setIcon(FrameColumn, QPixmap::fromImage(player_.Thumbnail(i, iconSize())));
        item->setText(DelayColumn, QString::number(facts.DelayMs));
        item->setText(DisposalColumn, DisposalName(facts.Disposal, text_));
        item->setText(TransparentColumn,
                      facts.TransparentIndex >= 0 ? QString::number(facts.TransparentIndex) : text_(NoneText));
        item->setText(PositionColumn, QStringLiteral("%1, %2").arg(facts.Area.left()).arg(facts.Area.top()));
        item->setText(SizeColumn, QStringLiteral("%1 x %2").arg(facts.Area.width()).arg(facts.Area.height()));
        for (int column = DelayColumn; column < ColumnCount; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    addTopLevelItems(items);
    // The last column stretches to fill the width, so only the other columns are sized to their
    // contents.
    for (int column = 0; column + 1 < ColumnCount; ++column) resizeColumnToContents(column);
    following_ = false;
    FollowShownFrame();
}

void TTimelinePanel::FollowShownFrame() {
    if (!filled_) return;
    // If no row exists for the current frame, the selection is left alone.
    QTreeWidgetItem* item = topLevelItem(player_.CurrentFrame());
    if (!item || item == currentItem()) return;
    following_ = true;
    setCurrentItem(item);
    scrollToItem(item);
    following_ = false;
}

} // namespace zapic
