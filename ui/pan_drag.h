#pragma once
// Moving a picture larger than its scroll area by dragging it with the left button: an open
// hand shows while there is somewhere to move to, a closed one while it moves.
#include <QObject>
#include <QPoint>

class QScrollArea;

namespace zapic {

class TPanDrag : public QObject {
    Q_OBJECT
public:
    // Watches the area's viewport and the widget it holds now; lives as long as the area.
    explicit TPanDrag(QScrollArea* area);
    bool CanMove() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateCursor();

    QScrollArea* area_;
    bool dragging_ = false;
    QPoint pressedAt_;
    QPoint scrollAtPress_;
};

} // namespace zapic
