#pragma once
// Pictures and fonts shared by the popup and the feedback dialog.

#include <QFont>
#include <QIcon>

// The picture ":/web/<Name>": like, dislike, send, close, update.
QIcon WebImage(const char* Name);

// Tahoma where installed, else the desktop's sans-serif font, at a pixel size.
QFont WebFont(int Pixels, bool Bold = false, bool Underline = false);
