#pragma once
// The HTML help set beside the executable, shown in a window of the program's own: the contents
// page is the help file (UI text 6 names it), its keyword index a page beside it. A text browser
// reads the pages, so the help needs no web browser.
#include <QString>
#include <QWidget>
#include <functional>

class QTextBrowser;
class QToolButton;
class QUrl;

namespace zapic {

class TServices;

// "…/zapic-help.html" gives "…/zapic-help-index.html".
QString HelpIndexFile(const QString& helpFile);

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // `text` gives UI texts by number. The window belongs to `parent` but stands on its own.
    THelpWindow(TServices& services, std::function<QString(int)> text, QWidget* parent = nullptr);

    // The help set whose contents page is `helpFile`: what the Contents and Index buttons show.
    void SetHelpFile(const QString& helpFile);
    // Shows the contents page or the keyword index and brings the window up. A page that is
    // missing is reported with an error box, `failure` with %1 for the page, and nothing opens.
    void ShowContents(const QString& failure);
    void ShowIndex(const QString& failure);

    QTextBrowser* Browser = nullptr;
    QToolButton *BackButton = nullptr, *ForwardButton = nullptr, *ContentsButton = nullptr, *IndexButton = nullptr;

private:
    void ShowPage(const QString& page, const QString& failure);
    // A link within the help set opens here; an address outside it goes to the desktop.
    void FollowLink(const QUrl& link);

    TServices& services_;
    QString helpFile_;
    bool placed_ = false;
};

} // namespace zapic
