#pragma once
// How every export form replaces its file.
//
// The file is written beside the target under a temporary name and renamed
// over it only when complete, so a failed export leaves an earlier file of
// that name as it was. The new file keeps the mode of the file it replaces;
// a file that did not exist gets 0666 less the umask. A symbolic link is
// written through: its target is replaced and the link stays.
//
// Only a regular file is replaced. A target that is something else (a FIFO,
// a terminal or another character device, /dev/stdout) is written straight
// into, as a shell's redirection does: a FIFO waits for its reader.
//
// When the target exists and may be written but its folder may not (no
// temporary file can be made there), the target is written in place, as a
// plain overwrite would: it is cut short when writing starts, so a failure
// part-way leaves it incomplete instead of as it was.

#include <QString>

#include <functional>

class QIODevice;

// Replaces FileName with what Write puts into the device it is given.
// Throws EError "Cannot create file "NAME". REASON" when the file cannot be
// made, "Cannot write file "NAME". REASON" when writing or replacing fails
// (REASON the system's, such as "No space left on device"), and lets an
// EError thrown by Write pass with the same "Cannot write file" prefix.
void ReplaceFile(const QString& FileName, const std::function<void(QIODevice& Out)>& Write);

// Writes all Size bytes of Data to Out, going on after a short write; throws
// EError with the device's reason when a write fails.
void WriteAll(QIODevice& Out, const char* Data, qint64 Size);
