#pragma once
// Windows open at the size the user last gave them, or at a size where their contents read.

#include <QSize>

class QWidget;

namespace quarvel::app {

// Gives `window` the size it had when it was last hidden (kept under its object name), or
// `defaultSize`, either made to fit the screen; its size is kept again each time it is hidden.
void KeepWindowSize(QWidget& window, QSize defaultSize);

}  // namespace quarvel::app
