#pragma once
// The printer of the program run. Every view and meter window prints to it:
// their print dialogs, direct prints and previews start from its paper,
// orientation, margins and printer, and Print Setup changes them for every
// later print. Choices made in a print dialog stay, too.
//
// Made on first use, on the user-interface thread, once the toolkit's
// application object exists; deleted with it.

class QPrinter;
class QWidget;

namespace ui {

// Pages are laid out at screen resolution: the program's canvases draw pens
// one device pixel wide, which at a printer's own resolution would be
// hairlines, and a view's picture keeps about its size on screen.
QPrinter& SharedPrinter();

// The page-setup dialog on the shared printer; true when it was accepted
// (the printer then holds the choice).
bool RunPrintSetup(QWidget* parent);

// For tests: the next SharedPrinter() is a fresh one.
void ResetSharedPrinter();

}  // namespace ui
