#pragma once
// The program's windows over scripted services, with a program folder of their own (holding a
// copy of the language library), the settings store in a temporary XDG_CONFIG_HOME and the
// user's data (the default playlist) in a temporary XDG_DATA_HOME.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "app/program.h"
#include "ui/scripted_services.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (const QString& text : list) *out << ' ' << '"' << text.toStdString() << '"';
    *out << " }";
}

namespace zapic {
class TMainForm;
class TSetupForm;
class Tseldir;
}

namespace zapic::test {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts (or starts again) the program over the same folders.
    void Start();
    void Stop();
    TMainForm& main();
    TSetupForm& setup();
    Tseldir& picker();
    QString programFile(const QString& name) const { return programDir.filePath(name); }
    QString settingsFile() const;
    QString scratch(const QString& name) const { return scratchDir.filePath(name); }
    QString userPlaylist() const { return dataDir.filePath(QStringLiteral("Holmvarde/playlist.zpl")); }
    // Writes bytes to a file, making its folder.
    static void WriteBytes(const QString& path, const QByteArray& bytes);
    static QByteArray ReadBytes(const QString& path);

    QTemporaryDir programDir, configDir, dataDir, scratchDir;
    TScriptedServices services;
    std::unique_ptr<TProgramWindows> windows;

private:
    QByteArray savedXdg_, savedData_;
    bool hadXdg_ = false, hadData_ = false;
};

} // namespace zapic::test
