#pragma once
// A small window with the facts of the shown picture's file: name, folder, size, date, pixel
// size, format, and a photo's EXIF facts.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QFormLayout;

namespace zapic {

class TFileFactsForm : public QDialog {
    Q_OBJECT
public:
    // `text` gives UI texts by number.
    TFileFactsForm(std::function<QString(int)> text, QWidget* parent);
    // Shows the facts of `file` (empty: a picture that is no file's), w x h pixels, and brings
    // the window up without taking the keys from the main window, which go on browsing.
    void ShowFacts(const QString& file, int w, int h);
    // Only the facts shown, for the picture shown since.
    void Fill(const QString& file, int w, int h);
    // The rows shown: caption, value.
    const QList<QPair<QString, QString>>& Rows() const { return rows_; }

private:
    std::function<QString(int)> text_;
    QFormLayout* form_;
    QList<QPair<QString, QString>> rows_;
};

} // namespace zapic
