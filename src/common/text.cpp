/*
 * Closes two indexes inward, then copies once; they meet on all-blank text, giving an empty
 * result.
 */
#include "common/text.h"

QString TrimBlanksAndControls(const QString& S)
{
  qsizetype b = 0, e = S.size();
  while (b < e && S.at(b).unicode() <= 0x20) ++b;
  while (e > b && S.at(e - 1).unicode() <= 0x20) --e;
  return S.mid(b, e - b);
}
