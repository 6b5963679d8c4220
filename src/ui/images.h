#pragma once
// The window's compiled-in pictures (":/images/<name>").

#include <QIcon>

// Registers the pictures; safe to call more than once.
void InitImages();

// The picture called Name: zoom, folder48, save48, saveblack48, stock0, stock1,
// hint64, dravinel, exit, help, feedback, about, reverse.
QIcon Image(const char* Name);
