#pragma once

#include <QPixmap>

// The small information symbol of the hint windows: a blue letter i in a white speech bubble,
// 22 x 22 pixels on a transparent background. Drawn, not loaded: the program ships no images.
QPixmap infoIcon();
// The program's own icon: a box with a globe-like web on it.
QPixmap programIcon(int size);
