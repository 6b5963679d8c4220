#pragma once
// Names of exports known only by ordinal, for the libraries whose imports are
// commonly made by number (ws2_32.dll, wsock32.dll, oleaut32.dll).

// Whether the library (its file name in lower case, with extension) is one of them.
bool HasOrdinalNames(const char* Library);
// The name of the export Ordinal of Library; null when not known.
const char* OrdinalName(const char* Library, unsigned Ordinal);
