#pragma once
// The rows of archive members for dravinel-scan (--archives): each member
// of an archive the walk hands over becomes a record like a loose file's,
// and each archive not read or cut short a line for standard error.

#include "app/scancli/scanoptions.h"
#include "app/scancli/scanoutput.h"
#include "common/formatsettings.h"
#include "scan/filtermask.h"

#include <QByteArray>

#include <functional>

class TMemberRows {
public:
  using TRowFn = std::function<void(const TMyRecord& Record, const TRecordFacts& Facts, const TMemberOf& Member)>;
  using TLineFn = std::function<void(const QByteArray& Line)>;

  TMemberRows(const TScanCliOptions& Options, const TFormatSettings& Format);

  // Whether a file's or member's name passes the filter as given.
  bool PassesFilter(const QString& Name);

  // Reads the file of Archive when it is an archive: Row gets each member
  // whose name passes the filter, Line each problem. Returns the number of
  // archives (nested ones included) not seen completely.
  qsizetype Read(const TMyRecord& Archive, const TRowFn& Row, const TLineFn& Line,
                 const std::function<bool()>& Cancelled);

private:
  const TScanCliOptions& FOptions;
  const TFormatSettings FFormat;
  TFileFilter FFilter;
};
