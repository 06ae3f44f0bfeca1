#pragma once
// The HTML help set beside the executable, opened through the desktop: the contents page is
// the help file (UI text 6 names it), its keyword index a page beside it.
#include <QString>

namespace zapic {

class TServices;

// "…/zapic-help.html" gives "…/zapic-help-index.html".
QString HelpIndexFile(const QString& helpFile);

// Open the help at its table of contents or at its keyword index. A help file that is missing
// or that nothing could open is reported with an error box, since no help viewer is there to
// say so.
// say so. `failure` is the box's text, with %1 for the page.
void ShowHelpContents(TServices& services, const QString& helpFile, const QString& failure);
void ShowHelpIndex(TServices& services, const QString& helpFile, const QString& failure);

} // namespace zapic
