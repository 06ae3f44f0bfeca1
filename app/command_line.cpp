/*
 * Handles the command line with QCommandLineParser, its help texts fetched by number from the
 * caller's lookup. AsksOnlyForText spots a help or version request before any display is opened.
 * ReadCommandLine describes the options through DescribeCommandLine, then keeps the first picture
 * argument or the parse error.
 */
#include "app/command_line.h"

#include <QCommandLineParser>

namespace zapic {

bool AsksOnlyForText(const QStringList& arguments) {
    static const QStringList kTextOptions = {QStringLiteral("-h"), QStringLiteral("--help"),
                                             QStringLiteral("-?"), QStringLiteral("--help-all"),
                                             QStringLiteral("-v"), QStringLiteral("--version")};
    // Index 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            return false; // a file named like an option follows
        if (kTextOptions.contains(arguments[i])) return true;
    }
    return false;
}

void DescribeCommandLine(QCommandLineParser& parser, const std::function<QString(int)>& texts) {
    parser.setApplicationDescription(texts(476));
    parser.addHelpOption();
    parser.addVersionOption();
    const QString picture = texts(478);
    parser.addPositionalArgument(picture, texts(477),
                                 QLatin1Char('[') + picture + QLatin1Char(']'));
}

TCommandLine ReadCommandLine(const QStringList& arguments,
                             const std::function<QString(int)>& texts) {
    QCommandLineParser parser;
    DescribeCommandLine(parser, texts);
    TCommandLine result;
    // parse, unlike process, reports errors as text instead of ending the program.
    if (!parser.parse(arguments)) {
        result.Error = parser.errorText();
        return result;
    }
    // With no picture this gives an empty string; arguments after the first are ignored.
    result.Picture = parser.positionalArguments().value(0);
    return result;
}

} // namespace zapic
