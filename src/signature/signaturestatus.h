#pragma once
// What the signature check of one module found: its status, signer, signing
// time and notes, and their stable texts.

#include <QString>
#include <QStringList>

#include <cstdint>

enum class TSignatureStatus : std::uint8_t {
  None,          // not read (not a PE image, or signatures were not asked for)
  Unsigned,      // no certificate table, or an empty one
  Signed,        // the signature and the image digest hold; trust not judged
  Trusted,       // signed, and the signer's chain reaches the trust anchors
  Untrusted,     // signed, anchors were given, and the chain does not reach them
  BadDigest,     // the signed digest differs from the image's
  BadSignature,  // the signer's signature does not verify
  Malformed,     // a certificate table or signature that cannot be read
};

struct TSignatureInfo {
  TSignatureStatus Status = TSignatureStatus::None;
  QString Signer;             // the signing certificate's common name, or its whole subject
  bool HaveSignedAt = false;  // a valid timestamp gave the signing time
  std::int64_t SignedAt = 0;  // seconds since the epoch (UTC)
  QStringList Notes;          // "sha256", "nested:1", "data-after-signature", ...
};

// "unsigned", "signed", "trusted", "untrusted", "bad-digest", "bad-signature",
// "malformed"; empty for None.
QString SignatureStatusText(TSignatureStatus Status);
// The status of a text as SignatureStatusText writes it; None when it is not one.
TSignatureStatus SignatureStatusFromText(const QString& Text);
// Every status text, in the order of the enumeration.
QStringList SignatureStatusTexts();
// The signing time as ISO 8601 in UTC ("2024-05-01T13:45:10Z"); empty without one.
QString SignedAtText(const TSignatureInfo& Info);
