/*
 * Hashes four fixed-width fields ahead of the image bytes, so equal data declared with another
 * size gets another digest.
 */
#include "ui/iconcache.h"

#include <QCryptographicHash>

QByteArray IconDigest(const QByteArray& Data, int Width, int Height, int Colors, int BitCount)
{
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const qint32 fields[] = {Width, Height, Colors, BitCount};
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
  hash.addData(Data);
  return hash.result();
}
