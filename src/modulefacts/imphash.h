#pragma once
// The import hash of a PE image: the MD5 of "library.function" for every
// imported function in table order, joined by ",", all in lower case, the
// library without an extension .dll, .ocx or .sys, a function imported by
// number named by its ordinal ("ord" and the number, or its name for the
// libraries whose ordinals are known). The import table is walked with the
// same limits and the same treatment of damaged entries as python3-pefile,
// so that the values agree with the ones analysts already keep.

#include "peimage/peimage.h"

#include <QByteArray>

// The 32 hex digits of the hash; empty when the image imports nothing or its
// headers cannot be parsed.
QByteArray ImportHash(const peimage::TPeImage& Image);

// The joined list the hash is taken of (for tests).
QByteArray ImportHashInput(const peimage::TPeImage& Image, bool* HaveImports = nullptr);
