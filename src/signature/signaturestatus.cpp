/*
 * Converts statuses to their stable texts and back through one table, and formats the signing
 * time.
 */
#include "signature/signaturestatus.h"

#include <QDateTime>

namespace {

// Indexed by the enumeration's value, so the order must follow TSignatureStatus. Entry 0 is the
// empty text of None, which is why the loops below start at 1.
const char* const StatusTexts[] = {"", "unsigned", "signed", "trusted", "untrusted", "bad-digest", "bad-signature",
                                   "malformed"};

}  // namespace

QString SignatureStatusText(TSignatureStatus Status)
{
  return QString::fromLatin1(StatusTexts[int(Status)]);
}

TSignatureStatus SignatureStatusFromText(const QString& Text)
{
  // "signed" matches at 2, the value of Signed; an empty or unknown text falls through to None.
  for (int s = 1; s < int(std::size(StatusTexts)); ++s)
    if (Text == QLatin1StringView(StatusTexts[s])) return TSignatureStatus(s);
  return TSignatureStatus::None;
}

QStringList SignatureStatusTexts()
{
  QStringList texts;
  for (int s = 1; s < int(std::size(StatusTexts)); ++s) texts << QString::fromLatin1(StatusTexts[s]);
  return texts;
}

QString SignedAtText(const TSignatureInfo& Info)
{
  if (!Info.HaveSignedAt) return QString();
  return QDateTime::fromSecsSinceEpoch(Info.SignedAt, Qt::UTC).toString(Qt::ISODate);
}
