// Full screen, hiding the file-finder pane, and help.
#include <QAction>
#include <QShortcut>
#include <QToolButton>
#include <QStatusBar>
#include <QToolBar>

#include "mainwindow/main_form.h"
#include "ui/help.h"
#include "ui/services.h"

namespace zapic {

void TMainForm::SpeedButton2Click(QObject*) {
    if (!FullScreen) {
        ToolBar1->hide();
        CoolBar1->hide();
        statusBar()->hide();
        FullScreen1->setText(Text(5));
        // The client rectangle, not the frame: the frame is gone while full screen, and a frame
        // position given back before the frame returns lands off by the frame's width.
        SavedClientWidth = width();
        SavedClientHeight = height();
        SavedLeft = geometry().x();
        SavedTop = geometry().y();
        showFullScreen();
        FullScreen = true;
        // Escape leaves full screen, as in every full-screen program here; it is free otherwise.
        auto* escape = findChild<QShortcut*>(QStringLiteral("LeaveFullScreen"));
        if (!escape) {
            escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
            escape->setObjectName(QStringLiteral("LeaveFullScreen"));
            connect(escape, &QShortcut::activated, this, [this] {
                if (FullScreen) Guarded([&] { SpeedButton2Click(FullScrBtn); });
            });
        }
        escape->setEnabled(true);
        PlacePlayerBar();
    } else {
        ToolBar1->show();
        CoolBar1->show();
        statusBar()->show();
        FullScreen1->setText(Text(4));
        showNormal();
        setGeometry(SavedLeft, SavedTop, SavedClientWidth, SavedClientHeight);
        FullScreen = false;
        if (auto* escape = findChild<QShortcut*>(QStringLiteral("LeaveFullScreen"))) escape->setEnabled(false);
        PlacePlayerBar();
    }
}

void TMainForm::FFHideBtnClick(QObject*) {
    if (Panel2->isVisible()) {
        Panel2->hide();
        HideFileselector1->setText(Text(15));
    } else {
        Panel2->show();
        HideFileselector1->setText(Text(16));
    }
}

THelpWindow& TMainForm::HelpWindow() {
    if (!helpWindow_) {
        helpWindow_ = new THelpWindow(Services(), [this](int number) { return GetLangText(number); }, this);
        helpWindow_->SetHelpFile(helpFile_);
    }
    return *helpWindow_;
}

void TMainForm::ContentsClick(QObject*) { HelpWindow().ShowContents(GetLangText(204)); }

void TMainForm::KeywordSearch1Click(QObject*) { HelpWindow().ShowIndex(GetLangText(204)); }

} // namespace zapic
