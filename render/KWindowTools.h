#ifndef KWINDOWTOOLS_H
#define KWINDOWTOOLS_H

// Gives the system tools below (boxes, web requests) their view of the game
// window: the current window, its full-screen switch, the input layer's
// pointer and the window's event handler. Installed with the first window.
void kInstallWindowTools();

#endif
