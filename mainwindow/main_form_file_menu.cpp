// The file list's own menu: a right click on a file offers to open it, copy its path, open its
// folder or move it to the trash; F5 reads the folder again.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "mainwindow/main_form.h"
#include "ui/file_list_box.h"
#include "ui/picture_clipboard.h"
#include "ui/services.h"

namespace zapic {

void TMainForm::BuildFileMenu() {
    FileMenu = new QMenu(this);
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    auto item = [this](const char* name, int text, auto handler) {
        auto* action = new QAction(GetLangText(text), this);
        action->setObjectName(QString::fromLatin1(name));
        FileMenu->addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { handler(); }); });
        return action;
    };
    FileOpen1 = item("FileOpen1", 520, [this] {
        const int index = int(RzFileListBox1->Items().indexOf(QFileInfo(menuFile_).fileName()));
        if (index < 0) return;
        // The file selected already is loaded again, as a click on it does.
        if (index == RzFileListBox1->ItemIndex())
            LoadFile();
        else
            RzFileListBox1->SetItemIndex(index);
    });
    FileCopyPath1 = item("FileCopyPath1", 307, [this] {
        if (!CopyTextToClipboard(QDir::toNativeSeparators(QFileInfo(menuFile_).absoluteFilePath())))
            Services().MessageDlg(GetLangText(316), TMsgDlgType::mtError, mbOK);
    });
    FileOpenFolder1 = item("FileOpenFolder1", 308, [this] { OpenFolder(QFileInfo(menuFile_).absolutePath()); });
    FileTrash1 = item("FileTrash1", 310, [this] { MoveFileToTrash(menuFile_); });
    FileMenu->addSeparator();
    ReloadList1 = item("ReloadList1", 521, [this] { RzFileListBox1->Reload(); });
    // F5 from anywhere in the window.
    ReloadList1->setShortcut(Qt::Key_F5);
    ReloadList1->setShortcutContext(Qt::WindowShortcut);
    addAction(ReloadList1);
}

void TMainForm::ShowFileMenu(QPoint at) {
    const QModelIndex index = RzFileListBox1->indexAt(at);
    const QPoint global = RzFileListBox1->viewport()->mapToGlobal(at);
    if (!index.isValid()) {
        MainPop->popup(global);
        return;
    }
    menuFile_ = RzFileListBox1->FullPath(index.row());
    FileMenu->popup(global);
}

} // namespace zapic
