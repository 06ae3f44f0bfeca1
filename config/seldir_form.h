#pragma once
// The folder picker of the playlist editor: OK adds the pictures of the chosen folder (and,
// when asked, of its subfolders) to the playlist. It keeps its folder and check box between
// openings.
#include <QDialog>

#include "ui/forms.h"

class QCheckBox;
class QPushButton;

namespace zapic {

class TDirectoryListBox;
class TDriveComboBox;

class Tseldir : public QDialog {
    Q_OBJECT
public:
    explicit Tseldir(TForms& forms, QWidget* parent = nullptr);

    TDriveComboBox* RzDriveComboBox1 = nullptr;
    TDirectoryListBox* dirtoadd = nullptr;
    QCheckBox* incsubdir = nullptr;
    QPushButton* button = nullptr;  // OK, the default button
    QPushButton* Button1 = nullptr; // Cancel, also Escape

    void FormCreate();
    void buttonClick(QObject* sender);
    void Button1Click(QObject* sender);

protected:
    void showEvent(QShowEvent* event) override;

    TForms& forms_;

private:
    bool centred_ = false;
};

} // namespace zapic
