/*
 * Shows the HTML help set in a separate window built around a QTextBrowser. The toolbar buttons
 * drive the browser's history or load the contents or index page. The browser is told not to
 * follow links itself, so every clicked link goes through FollowLink. SetHelpFile must come before
 * ShowContents or ShowIndex: with no help file set, the page check fails and only the error box
 * appears. The window is sized and centred only the first time a page shows, so a later move or
 * resize by the user stays.
 */
#include "ui/help.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/services.h"

namespace zapic {

// completeBaseName keeps every dot but the last, so "dir/a.b.html" gives "dir/a.b-index.html", and
// a name with no suffix such as "help" gives "help-index".
QString HelpIndexFile(const QString& helpFile) {
    const QFileInfo info(helpFile);
    QString name = info.completeBaseName() + QStringLiteral("-index");
    if (!info.suffix().isEmpty()) name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

THelpWindow::THelpWindow(TServices& services, std::function<QString(int)> text, QWidget* parent)
    : QWidget(parent, Qt::Window), services_(services) {
    setObjectName(QStringLiteral("HelpWindow"));
    resize(760, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    // The lambda captures `text` and `bar` by reference, which holds only while the constructor
    // runs. UI texts 523 to 526 label the four buttons.
    auto button = [&](const char* name, int number, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text(number));
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    BackButton = button("BackButton", 523, QStyle::SP_ArrowBack);
    ForwardButton = button("ForwardButton", 524, QStyle::SP_ArrowForward);
    ContentsButton = button("ContentsButton", 525, QStyle::SP_FileDialogContentsView);
    IndexButton = button("IndexButton", 526, QStyle::SP_FileDialogDetailedView);
    bar->addStretch(1);
    layout->addLayout(bar);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // With link following off, anchorClicked reaches FollowLink instead of the browser loading the
    // address itself.
    Browser->setOpenLinks(false);
    layout->addWidget(Browser, 1);

    // Both history buttons start disabled and follow the browser's backwardAvailable and
    // forwardAvailable signals from then on.
    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardButton, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QToolButton::setEnabled);
    // `text` is captured by value because these lambdas outlive the constructor's parameter; text
    // 204 is the failure message whose %1 becomes the page.
    connect(ContentsButton, &QToolButton::clicked, this, [this, text] { ShowContents(text(204)); });
    connect(IndexButton, &QToolButton::clicked, this, [this, text] { ShowIndex(text(204)); });
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
    // The window is named by the page it shows, as the page's title says.
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] { setWindowTitle(Browser->documentTitle()); });
}

void THelpWindow::SetHelpFile(const QString& helpFile) { helpFile_ = helpFile; }

void THelpWindow::ShowContents(const QString& failure) { ShowPage(helpFile_, failure); }

void THelpWindow::ShowIndex(const QString& failure) { ShowPage(HelpIndexFile(helpFile_), failure); }

void THelpWindow::ShowPage(const QString& page, const QString& failure) {
    if (!QFileInfo(page).isFile()) {
        // A copy of `failure` is made so that replace can run on a const reference; every "%1" in
        // it is replaced.
        services_.MessageDlg(QString(failure).replace(QStringLiteral("%1"), page), TMsgDlgType::mtError, mbOK);
        return;
    }
    // An absolute file URL gives FollowLink a base that relative links can resolve against.
    Browser->setSource(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
    if (!placed_) {
        // Over the middle of the window it belongs to, and within the screen's free area.
        placed_ = true;
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (const QScreen* screen = owner ? owner->screen() : this->screen()) {
            const QRect area = screen->availableGeometry();
            // The size is capped at nine tenths of the free area. For example, 760x600 on a
            // 1920x1040 area stays 760x600, while 1000x1000 on a 1280x720 area becomes 1000x648.
            QRect frame(QPoint(0, 0), size().boundedTo(area.size() * 9 / 10));
            frame.moveCenter(owner ? owner->frameGeometry().center() : area.center());
            // The clamps shift a frame centred over an owner near a screen edge back inside the
            // free area. The bounds stay ordered because the frame is smaller than the area.
            frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width()));
            frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height()));
            resize(frame.size());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

void THelpWindow::FollowLink(const QUrl& link) {
    // Resolving against the current page turns a relative link such as "page2.html" into a file in
    // the help folder.
    const QUrl target = Browser->source().resolved(link);
    if (target.isLocalFile() && QFileInfo(target.toLocalFile()).isFile()) {
        Browser->setSource(target);
        return;
    }
    // Anything that is not an existing local file, such as a web address, is handed to the
    // desktop.
    services_.OpenWithDesktop(target.toString());
}

} // namespace zapic
