#pragma once
// A window's backing store is the memory Qt paints the window into. When the window grows, Qt
// makes a new one at its next paint, and every page of it is then faulted in one by one by the
// painting, which on some machines (virtual ones above all) costs more than the painting itself:
// tens of milliseconds for a maximised window before anything of its first frame shows. Called
// from the window's resize event, this makes the new store at once and has the kernel map all its
// pages in a single call.
class QWidget;

namespace zapic {

void PrepareBackingStore(QWidget& window);

} // namespace zapic
