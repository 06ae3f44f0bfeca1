/*
 * Builds a fixed-size, non-modal folder picker whose drive box and directory list steer each
 * other, and hands the chosen folder to the setup form's playlist editor. The constructor lays out
 * the widgets, wires the two buttons and then applies the UI texts through FormCreate. The
 * directory list is filled only in showEvent, and only while it holds no folder. OK runs
 * AddFolderToPlaylist under a wait cursor with the highlighted folder and the subfolder switch,
 * then closes; a thrown error is shown and leaves the picker open.
 */
#include "config/seldir_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/services.h"

namespace zapic {

Tseldir::Tseldir(TForms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("seldir"));
    setModal(false);
    setWindowTitle(QStringLiteral("Select Directory"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(313, 299);

    RzDriveComboBox1 = new TDriveComboBox(this);
    RzDriveComboBox1->setObjectName(QStringLiteral("RzDriveComboBox1"));
    RzDriveComboBox1->setGeometry(8, 8, 297, 22);
    dirtoadd = new TDirectoryListBox(this);
    dirtoadd->setObjectName(QStringLiteral("dirtoadd"));
    // The check box has a row of its own: beside the buttons its caption was cut off.
    dirtoadd->setGeometry(8, 40, 297, 203);
    dirtoadd->SetItemHeight(17);
    dirtoadd->SetOpenOnDoubleClick(true);
    // The drive box is told which list it drives; the lambda below covers the other direction, so
    // a folder chosen in the list moves the drive box to that folder's drive.
    RzDriveComboBox1->SetDirList(dirtoadd);
    connect(dirtoadd, &TDirectoryListBox::DirectoryChanged, this,
            [this] { RzDriveComboBox1->ShowDriveOf(dirtoadd->Directory()); });

    incsubdir = new QCheckBox(QStringLiteral("Include Subdirectories"), this);
    incsubdir->setObjectName(QStringLiteral("incsubdir"));
    incsubdir->setGeometry(8, 250, 297, 17);
    button = new QPushButton(QStringLiteral("&OK"), this);
    button->setObjectName(QStringLiteral("button"));
    button->setGeometry(152, 272, 75, 25);
    // OK is the default button, so Enter clicks it; Cancel has auto-default off so that taking
    // focus does not make it the default.
    button->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(232, 272, 75, 25);
    Button1->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { buttonClick(button); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    // Runs after every widget exists, because it replaces the captions set above with the
    // language's texts.
    FormCreate();
}

void Tseldir::FormCreate() {
    TMainForm* main = forms_.MainForm;
    setWindowTitle(main->GetLangText(37));
    incsubdir->setText(main->GetLangText(38));
    button->setText(main->GetLangText(98));
    Button1->setText(main->GetLangText(99));
}

void Tseldir::buttonClick(QObject*) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // An empty name makes the setup form add the highlighted folder itself. Without a setup
        // form nothing is added, but the picker still closes.
        if (forms_.SetupForm) forms_.SetupForm->AddFolderToPlaylist(dirtoadd->HighlightedDirectory(), QString(), incsubdir->isChecked());
    } catch (const std::exception& error) {
        // The override cursor is pushed once, so each path out of this method pops it: here before
        // the error box, below before closing.
        QApplication::restoreOverrideCursor();
        forms_.Services->ShowException(QString::fromUtf8(error.what()));
        // Returning before close() keeps the picker open so that another folder can be chosen.
        return;
    }
    QApplication::restoreOverrideCursor();
    close();
}

void Tseldir::Button1Click(QObject*) { close(); }

void Tseldir::showEvent(QShowEvent* event) {
    // Centred only at the first showing; later showings keep the place the user moved it to.
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    }
    // Listed when first shown, not at start-up: most sessions never open this window.
    if (dirtoadd->Directory().isEmpty()) {
        // The working folder is tried first; if the list throws on it, the home folder is used
        // instead.
        try {
            dirtoadd->SetDirectory(QDir::currentPath());
        } catch (const Exception&) {
            dirtoadd->SetDirectory(QDir::homePath());
        }
    }
    QDialog::showEvent(event);
}

} // namespace zapic
