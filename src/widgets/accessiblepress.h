#pragma once
// How screen readers see the widgets of this folder: a link or a radio
// button with a "press" action, named after its accessible name or its text.

class QWidget;

// Registers the accessible interfaces of TLinkLabel and TChoicePanel with Qt;
// the widgets call it when they are made.
void RegisterAccessiblePressables();
