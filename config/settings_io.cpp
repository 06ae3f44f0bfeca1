/*
 * Moves the program's settings between the controls of the main window and setup form and one key
 * of the settings store under HKEY_LOCAL_MACHINE. SaveSettings opens or creates the key and writes
 * the values in a single pass. LoadSettings opens the key and applies the values one by one, so an
 * exception part way leaves the earlier ones applied and the later ones as they were. Zoom is
 * stored as a percentage that maps to and from the six zoom menu items, with 0 for fit. The window
 * is stored as its restored client rectangle plus a maximised flag.
 */
#include "config/settings_io.h"

#include <QAction>
#include <QCheckBox>
#include <QLoggingCategory>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>

#include <algorithm>

#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/settings_store.h"
#include "ui/directory_list_box.h"
#include "ui/scroll_box.h"
#include "ui/services.h"

Q_LOGGING_CATEGORY(lcSettings, "zapic.settings")

namespace zapic {

namespace {

// The size of one of a two-pane splitter's panes; the other pane takes the rest.
void SetPaneSize(QSplitter* splitter, int index, int size) {
    // Only a splitter with exactly two panes is changed. Any other pane count or index, including
    // the -1 that indexOf gives for a widget the splitter does not hold, leaves the splitter as it
    // is.
    QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2 || (index != 0 && index != 1)) return;
    size = std::max(0, size);
    const int other = 1 - index;
    int total = sizes[0] + sizes[1];
    // A splitter that has not been laid out yet reports sizes summing to zero. The total then
    // becomes the requested size plus the other pane's size, so size 200 with sizes {0,0} at index
    // 0 gives {200,0}.
    if (total <= 0) total = size + sizes[other];
    sizes[index] = size;
    // Clamped at zero. With a total of 300, size 120 at index 1 gives {180,120}, and a stored 500
    // gives {0,500} rather than a negative pane.
    sizes[other] = std::max(0, total - size);
    splitter->setSizes(sizes);
}

int ZoomSetting(const TMainForm& m) {
    // Stays 100 when the current choice is none of the six items.
    int zoom = 100;
    const std::pair<QAction*, int> items[] = {{m.ZoomFit, 0},   {m.Zoom25, 25},   {m.Zoom50, 50},
                                              {m.Zoom100, 100}, {m.Zoom200, 200}, {m.Zoom300, 300}};
    // The item chosen, not one that a zoom step passed through.
    for (const auto& [item, value] : items)
        if (item == m.ZoomChoice()) zoom = value;
    return zoom;
}

// The inverse of ZoomSetting. Any other stored value gives null, and LoadSettings then leaves the
// checked zoom item unchanged.
QAction* ZoomItem(const TMainForm& m, int zoom) {
    switch (zoom) {
    case 0: return m.ZoomFit;
    case 25: return m.Zoom25;
    case 50: return m.Zoom50;
    case 100: return m.Zoom100;
    case 200: return m.Zoom200;
    case 300: return m.Zoom300;
    default: return nullptr;
    }
}

// The client area's place and size as it stands when it is not maximised. The client area, not
// the frame: the window is placed by it again at the next start, before any frame exists, so a
// frame position stored here would come back one frame off at every run.
QRect RestoredPlacement(const TMainForm& m) {
    // In the program's own full-screen mode, the placement from before that mode is held in the
    // Saved fields and is returned as it stands.
    if (m.FullScreen) return QRect(m.SavedLeft, m.SavedTop, m.SavedClientWidth, m.SavedClientHeight);
    const QRect normal = m.normalGeometry();
    // normalGeometry is invalid for a window that was never maximised; the current geometry is
    // then the restored one.
    return normal.isValid() ? normal : m.geometry();
}

} // namespace

void SaveSettings(TForms& forms) {
    TMainForm& m = *forms.MainForm;
    TSetupForm& s = *forms.SetupForm;
    TRegistry store;
    store.RootKey = THKey::HKEY_LOCAL_MACHINE;
    try {
        // OpenKey with true creates a missing key; a false return leaves without writing anything
        // and without any message.
        if (!store.OpenKey(kSettingsKey, true)) return;
        store.WriteFloat("Version", 2.4);
        store.WriteBool("ssauto", s.Autoslide->isChecked());
        store.WriteBool("sscont", s.loop->isChecked());
        store.WriteBool("ssfitslides", s.fitslides->isChecked());
        store.WriteBool("ssshowpath", s.showpath->isChecked());
        store.WriteBool("ssuseplaylist", s.useplaylist->isChecked());
        store.WriteBool("ssrndplaylist", s.randplaylist->isChecked());
        store.WriteBool("usescanner", s.UseScanner->isChecked());
        store.WriteBool("JPEGprogressive", s.JPEGProEnc->isChecked());
        store.WriteBool("JPEGgrayscale", s.JPEGGray->isChecked());
        store.WriteInteger("JPEGquality", s.JPEGquality->value());
        store.WriteInteger("ssdelay", s.SlideDelay->value());
        store.WriteString("ssplaylist", s.PlaylistFileName.toStdString());
        // Stored as a percentage, with 0 for fit, so LoadSettings can map it back through
        // ZoomItem.
        store.WriteInteger("zoom", ZoomSetting(m));
        // The colour's bits go into a signed 32-bit value; LoadSettings reads them back through
        // uint32_t.
        store.WriteInteger("bgcolor", int32_t(m.ScrollBox1->Color()));
        store.WriteInteger("size1", m.Panel4->height());
        store.WriteInteger("size2", m.Panel2->width());
        // Despite the value's name, true means the finder pane Panel2 is visible.
        store.WriteBool("hideff", !m.Panel2->isHidden());
        store.WriteString("LastDir", m.RzDirectoryListBox1->Directory().toStdString());
        // A maximised run stores the restored placement too, so that a key written only by
        // maximised runs still reads completely.
        const bool maximised = m.isMaximized() || m.isFullScreen() || m.FullScreen;
        // A window that is neither maximised nor full screen has its current geometry as its
        // restored placement.
        const QRect placement = maximised ? RestoredPlacement(m) : m.geometry();
        store.WriteInteger("wy", placement.y());
        store.WriteInteger("wx", placement.x());
        store.WriteInteger("ww", placement.width());
        store.WriteInteger("wh", placement.height());
        store.WriteBool("Maximized", maximised);
        store.WriteBool("keepzoom", s.KeepZoomBox->isChecked());
        store.WriteBool("playanim", s.PlayAnimationsBox->isChecked());
        store.WriteInteger("WebPquality", s.WebPquality->value());
        store.WriteBool("WebPlossless", s.WebPLosslessBox->isChecked());
        store.CloseKey();
    } catch (const Exception& error) {
        qCWarning(lcSettings) << "settings not stored:" << error.what();
        // With no Services the error box is skipped, but the warning is still logged.
        if (forms.Services) forms.Services->ShowException(QString::fromUtf8(error.what()));
    }
}

void LoadSettings(TForms& forms) {
    TMainForm& m = *forms.MainForm;
    TSetupForm& s = *forms.SetupForm;
    TRegistry store;
    store.RootKey = THKey::HKEY_LOCAL_MACHINE;
    // A writable open is tried first, then a read-only one. If both fail, the controls keep their
    // defaults and nothing is reported.
    if (!store.OpenKey(kSettingsKey, false) && !store.OpenKeyReadOnly(kSettingsKey)) return;
    try {
        // The client area's place and size, as SaveSettings stored them.
        QRect placement = m.geometry();
        // Each coordinate is applied as soon as it is read. If a later value is missing, the top
        // edge has already moved.
        placement.moveTop(store.ReadInteger("wy"));
        m.setGeometry(placement);
        placement.moveLeft(store.ReadInteger("wx"));
        m.setGeometry(placement);
        placement.setWidth(store.ReadInteger("ww"));
        m.setGeometry(placement);
        placement.setHeight(store.ReadInteger("wh"));
        m.setGeometry(placement);
        // Only the maximised bit is changed; any other window state flags are kept.
        if (store.ReadBool("Maximized")) {
            m.setWindowState(m.windowState() | Qt::WindowMaximized);
        } else {
            m.setWindowState(m.windowState() & ~Qt::WindowMaximized);
        }
        s.Autoslide->setChecked(store.ReadBool("ssauto"));
        // setChecked does not emit clicked, so the handler is called here to enable or disable the
        // delay box to match.
        s.AutoslideClick(s.Autoslide);
        s.loop->setChecked(store.ReadBool("sscont"));
        s.fitslides->setChecked(store.ReadBool("ssfitslides"));
        s.showpath->setChecked(store.ReadBool("ssshowpath"));
        s.useplaylist->setChecked(store.ReadBool("ssuseplaylist"));
        s.randplaylist->setChecked(store.ReadBool("ssrndplaylist"));
        s.UseScanner->setChecked(store.ReadBool("usescanner"));
        // Settings stored before the option existed lack it.
        if (store.ValueExists("keepzoom")) s.KeepZoomBox->setChecked(store.ReadBool("keepzoom"));
        if (store.ValueExists("playanim")) s.PlayAnimationsBox->setChecked(store.ReadBool("playanim"));
        if (store.ValueExists("WebPquality")) s.WebPquality->setValue(store.ReadInteger("WebPquality"));
        if (store.ValueExists("WebPlossless")) s.WebPLosslessBox->setChecked(store.ReadBool("WebPlossless"));
        s.PlaylistFileName = QString::fromStdString(store.ReadString("ssplaylist"));
        s.SlideDelay->setValue(store.ReadInteger("ssdelay"));
        s.JPEGProEnc->setChecked(store.ReadBool("JPEGprogressive"));
        s.JPEGGray->setChecked(store.ReadBool("JPEGgrayscale"));
        s.JPEGquality->setValue(store.ReadInteger("JPEGquality"));
        const int zoom = store.ReadInteger("zoom");
        m.ScrollBox1->SetColor(TColor(uint32_t(store.ReadInteger("bgcolor"))));
        const bool finderShown = store.ReadBool("hideff");
        // The menu item's caption follows the pane: text 16 while the pane is shown, 15 while it
        // is hidden.
        m.Panel2->setVisible(finderShown);
        m.HideFileselector1->setText(m.GetLangText(finderShown ? 16 : 15));
        // indexOf finds which pane each panel is, so the stored size reaches the right pane
        // whatever order the splitter holds them in.
        SetPaneSize(m.Splitter2, m.Splitter2->indexOf(m.Panel2), store.ReadInteger("size2"));
        SetPaneSize(m.Splitter1, m.Splitter1->indexOf(m.Panel4), store.ReadInteger("size1"));
        // Checking an item does not change the view by itself; RefreshZoom applies the choice.
        if (QAction* item = ZoomItem(m, zoom)) item->setChecked(true);
        m.RefreshZoom();
        const QString lastDir = QString::fromStdString(store.ReadString("LastDir"));
        // An empty stored folder is skipped, so the file list keeps what it shows.
        if (!lastDir.isEmpty()) m.ListLastFolder(lastDir);
    } catch (const std::exception& error) {
        qCWarning(lcSettings) << "settings read in part:" << error.what();
        forms.Services->PlaySound(TSound::Exclamation);
        forms.Services->MessageDlg(m.GetLangText(1), TMsgDlgType::mtInformation, mbOK);
    }
    // Outside the try block, so the key is closed after both a complete read and a failed one.
    store.CloseKey();
}

} // namespace zapic
