#pragma once
// A non-visual component that shows strings of the program's version data in linked controls:
// each link shows its key's string as the control's text.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

#include "mainwindow/version_data.h"

namespace zapic {

class TVersionInfo : public QObject {
    Q_OBJECT
public:
    // Index of each linked control, which selects its key.
    enum TVersionKey {
        viCompanyName = 1,
        viFileDescription,
        viFileVersion,
        viInternalName,
        viLegalCopyRight,
        viOriginalFileName,
        viProductName,
        viProductVersion,
    };

    // Reads `data`, or no data at all when it is null (the linked controls then keep their
    // texts). The data outlives the component.
    explicit TVersionInfo(QObject* owner, const TVersionData* data = &ProgramVersionData());

    // The key's string in the data's first translation; empty when there is no data or the
    // data lacks the key.
    QString GetVersionString(const QString& key) const;
    static const char* KeyName(int index);

    void SetControl(int index, QWidget* control);
    QWidget* Control(int index) const;
    void SetCtlCompanyName(QWidget* c) { SetControl(viCompanyName, c); }
    void SetCtlFileDescription(QWidget* c) { SetControl(viFileDescription, c); }
    void SetCtlFileVersion(QWidget* c) { SetControl(viFileVersion, c); }
    void SetCtlInternalName(QWidget* c) { SetControl(viInternalName, c); }
    void SetCtlLegalCopyRight(QWidget* c) { SetControl(viLegalCopyRight, c); }
    void SetCtlOriginalFileName(QWidget* c) { SetControl(viOriginalFileName, c); }
    void SetCtlProductName(QWidget* c) { SetControl(viProductName, c); }
    void SetCtlProductVersion(QWidget* c) { SetControl(viProductVersion, c); }

private:
    void UpdateVersionControls();

    const TVersionData* data_;
    // QPointer empties a link when its control is destroyed.
    std::array<QPointer<QWidget>, 9> controls_{};
};

} // namespace zapic
