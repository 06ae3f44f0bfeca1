#pragma once
// The viewer's command line: --help and --version print and end the program, anything else
// names at most one picture to open. Qt's own options (-platform, -style, ...) are taken by the
// application object before it is read.
#include <QString>
#include <QStringList>
#include <functional>

class QCommandLineParser;

namespace zapic {

// Whether the arguments only ask for text (help or version), which needs no display.
bool AsksOnlyForText(const QStringList& arguments);

// The options and the picture argument, described in the program's language.
void DescribeCommandLine(QCommandLineParser& parser,
                         const std::function<QString(int number)>& texts);

struct TCommandLine {
    QString Picture; // the first picture named; empty: none
    QString Error;   // what was wrong with the arguments; empty: nothing
};

// Reads the arguments (the program's name first) that the application object left.
TCommandLine ReadCommandLine(const QStringList& arguments,
                             const std::function<QString(int number)>& texts);

} // namespace zapic
