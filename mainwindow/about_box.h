#pragma once
// The About box: the maker and product, the link to the maker's web address, the credits and
// the product version from the program's version data. Closing it only hides it.
#include <QDialog>

#include "ui/forms.h"

class QFrame;
class QLabel;
class QPushButton;

namespace zapic {

class TVersionInfo;

// The maker's web address: the link's caption and what it opens.
inline constexpr const char* kMakerAddress = "https://www.holmvarde.example/";

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(TForms& forms, QWidget* parent = nullptr);

    QFrame* Shape1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel *Label11 = nullptr, *Label12 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel *version = nullptr, *Label1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr;
    QPushButton* Button1 = nullptr;
    TVersionInfo* VersionInfo1 = nullptr;

    void FormCreate();
    void FormMouseMove();
    void StaticText1MouseMove();
    void StaticText1Click(QObject* sender);
    void Button1Click(QObject* sender);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TForms& forms_;
};

// A platform label caption as shown: "&&" is one ampersand, a single "&" marks a mnemonic.
QString LabelCaption(const QString& caption);

} // namespace zapic
