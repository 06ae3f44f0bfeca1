/*
 * Links up to eight controls to strings of the version data. A link index from 1 to 8 selects a
 * key name; setting a link stores it in a QPointer slot and refreshes every linked control at
 * once, writing the string into the control's text property. Strings are looked up through
 * VerQueryString with a sub-block built from the data's own translation.
 */
#include "mainwindow/version_info.h"

#include <QVariant>
#include <cstdio>

namespace zapic {

namespace {
// The control's "text" property where it has one (labels, buttons, edits); others are left.
void SetControlText(QWidget* control, const QString& text) {
    if (control->metaObject()->indexOfProperty("text") >= 0) control->setProperty("text", text);
}
} // namespace

TVersionInfo::TVersionInfo(QObject* owner, const TVersionData* data) : QObject(owner), data_(data) {
    setObjectName(QStringLiteral("VersionInfo1"));
}

// Slot 0 is empty so the enum values index kKeys and controls_ directly; any index outside 1 to 8
// gives null, which SetControl and Control treat as no key.
const char* TVersionInfo::KeyName(int index) {
    static const char* const kKeys[] = {nullptr,         "CompanyName", "FileDescription", "FileVersion",
                                        "InternalName",  "LegalCopyRight", "OriginalFileName", "ProductName",
                                        "ProductVersion"};
    return index >= viCompanyName && index <= viProductVersion ? kKeys[index] : nullptr;
}

QString TVersionInfo::GetVersionString(const QString& key) const {
    if (!data_) return {};
    char table[9];
    std::snprintf(table, sizeof table, "%4.4x%4.4x", unsigned(data_->Translation & 0xFFFF),
                  unsigned(data_->Translation >> 16));
    // The table is made exactly as VerQueryString checks it, so only the key decides whether a
    // value is found.
    std::string subBlock = std::string("\\StringFileInfo\\") + table + "\\" + key.toStdString();
    std::optional<std::string> value = VerQueryString(*data_, subBlock);
    return value ? QString::fromStdString(*value) : QString();
}

void TVersionInfo::SetControl(int index, QWidget* control) {
    if (!KeyName(index)) return;
    controls_[size_t(index)] = control;
    UpdateVersionControls();
}

QWidget* TVersionInfo::Control(int index) const { return KeyName(index) ? controls_[size_t(index)].data() : nullptr; }

void TVersionInfo::UpdateVersionControls() {
    if (!data_) return;
    for (int index = viCompanyName; index <= viProductVersion; ++index)
        if (QWidget* control = controls_[size_t(index)])
            SetControlText(control, GetVersionString(QString::fromLatin1(KeyName(index))));
}

} // namespace zapic
