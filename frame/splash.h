// The splash window shown during start-up: the picture "kovra9.bmp" of the
// settings' image folder with the user's name and the version. A click or
// Escape removes it early; a missing picture means no splash.
#pragma once

#include "kit.h"

// The splash window while it exists, else NULL_WIN.
extern WINDOW SplashWindow;

// 1 shows the splash window, 0 removes it.
void SplashShow(int mode);
long SplashEventHandler(WINDOW win, EVENT* ev);
