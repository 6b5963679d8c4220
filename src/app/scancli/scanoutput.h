#pragma once
// Writing the records of dravinel-scan in the chosen form.

#include "app/scancli/scanpolicy.h"

#include <QByteArray>
#include <QStringView>

#include <cstdint>

// The bytes of a path (original bytes for names that are not UTF-8) with a
// backslash, TAB, CR and LF written as \\, \t, \r and \n.
QByteArray EscapedPathBytes(QStringView Path);

// Appends Text as a JSON string literal. A character U+DC80..U+DCFF, which
// stands for a byte of a name that is not valid UTF-8, is written as the
// escape \udcXX; every other character as UTF-8 or the usual JSON escapes.
void AppendJsonString(QByteArray& Out, QStringView Text);

// The local time of Seconds since the epoch as ISO 8601 with its offset from
// UTC ("2024-05-01T13:45:10+02:00"); empty when the time cannot be expressed.
QByteArray IsoLocalTime(std::int64_t Seconds);

// Writes Result in Options.Form to Options.OutputFile (replaced as
// export/filereplace.h tells) or to standard output. Throws EError when
// writing fails.
void WriteScanOutput(const TScanCliOptions& Options, const TScanResult& Result, const QString& Title);
