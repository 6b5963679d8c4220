#pragma once
// The desktop clipboard: a list of files a file manager pastes, and text lines.

#include <QString>
#include <QStringList>

namespace platform {

// Places the files at Paths on the clipboard as its only content, in the
// formats file managers paste: text/uri-list (CR LF after every address),
// x-special/gnome-copied-files ("copy", then one address per line, no final
// line end) and application/x-kde-cutselection ("0": copied, not cut).
// Addresses carry the paths' original bytes percent-encoded. An empty list
// leaves the clipboard as it was.
void PutFileDropList(const QStringList& Paths);

// Places the lines on the clipboard as Unicode text, each followed by "\n".
// A character that stands for a byte of a name that is not valid UTF-8 is
// written as U+FFFD, as the list draws it. No lines leave the clipboard as it was.
void PutTextLines(const QStringList& Lines);

}  // namespace platform
