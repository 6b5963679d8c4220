/*
 * Checks the Authenticode signatures of an image and reports one status, the signer and a list of
 * notes. The certificate table's first entry is the primary signature; signatures nested in its
 * unsigned attributes and the table's later entries are the further ones. All are parsed first, so
 * that one pass over the image can compute a digest for every algorithm they name, and then each
 * readable one is judged against the digest of its own algorithm. The primary signature alone
 * decides the status; the further ones only add notes.
 */
#include "signature/authenticode.h"

#include "signature/certtable.h"
#include "signature/imagedigest.h"
#include "signature/sslutil.h"
#include "signature/timestamp.h"
#include "signature/trustanchors.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

using namespace sslutil;

namespace {

const char* const SpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
const char* const NestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";

// One signature of the image: the primary one or a nested one.
struct TAuthenticode {
  TPtr<PKCS7> P7;
  PKCS7_SIGNER_INFO* Signer = nullptr;
  const EVP_MD* ImageMd = nullptr;                // the algorithm of the signed image digest
  std::vector<unsigned char> SignedDigest;       // the image digest the signature holds
  // Points into memory that P7 owns, as Signer does, so both hold only while P7 lives. Moving the
  // struct hands over P7 and leaves that memory where it is.
  const unsigned char* Content = nullptr;         // SpcIndirectDataContent without its tag and length
  std::size_t ContentLength = 0;
};

// The TLV at P (Remaining bytes): its value's start and length; false when it
// does not fit.
bool ReadTlv(const unsigned char*& P, long Remaining, long& Length, int& Tag)
{
  int cls = 0;
  // ASN1_get_object moves P past the tag and length, so on success P stands at the value and the
  // caller steps over it with P += Length.
  const int ret = ASN1_get_object(&P, &Length, &Tag, &cls, Remaining);
  // 0x80: an error; 0x01: an indefinite length, which DER does not allow.
  return !(ret & 0x80) && !(ret & 0x01) && cls == V_ASN1_UNIVERSAL && Length >= 0;
}

// Reads the SignedData's SpcIndirectDataContent; false when it is not one.
bool ParseAuthenticode(TAuthenticode& A)
{
  PKCS7* p7 = A.P7.get();
  if (!p7 || !PKCS7_type_is_signed(p7) || !p7->d.sign || !p7->d.sign->contents) return false;
  PKCS7* contents = p7->d.sign->contents;
  const TPtr<ASN1_OBJECT> spc(OBJ_txt2obj(SpcIndirectDataOid, 1));
  if (!contents->type || OBJ_cmp(contents->type, spc.get()) != 0) return false;
  const ASN1_TYPE* other = contents->d.other;
  if (!other || other->type != V_ASN1_SEQUENCE || !other->value.sequence) return false;
  const unsigned char* p = other->value.sequence->data;
  const unsigned char* const end = p + other->value.sequence->length;
  long len = 0;
  int tag = 0;
  // SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue, messageDigest DigestInfo }
  if (!ReadTlv(p, long(end - p), len, tag) || tag != V_ASN1_SEQUENCE || len > end - p) return false;
  // Kept before the parsing goes on, because the signer's check in Judge runs over these bytes:
  // the value of the outer SEQUENCE, without its header.
  A.Content = p;
  A.ContentLength = std::size_t(len);
  const unsigned char* const contentEnd = p + len;
  if (!ReadTlv(p, long(contentEnd - p), len, tag) || tag != V_ASN1_SEQUENCE || len > contentEnd - p) return false;
  // The data field is only checked to be a SEQUENCE that fits, then stepped over; the next one
  // read is messageDigest.
  p += len;
  if (!ReadTlv(p, long(contentEnd - p), len, tag) || tag != V_ASN1_SEQUENCE || len > contentEnd - p) return false;
  const unsigned char* const digestEnd = p + len;
  const TPtr<X509_ALGOR> algorithm(d2i_X509_ALGOR(nullptr, &p, long(digestEnd - p)));
  if (!algorithm || p > digestEnd) return false;
  const TPtr<ASN1_OCTET_STRING> digest(d2i_ASN1_OCTET_STRING(nullptr, &p, long(digestEnd - p)));
  if (!digest || p > digestEnd) return false;
  A.ImageMd = EVP_get_digestbyobj(algorithm->algorithm);
  // An algorithm OpenSSL does not know ends the parsing here, and so does a digest of the wrong
  // size: SHA-256 needs exactly 32 bytes.
  if (!A.ImageMd || ASN1_STRING_length(digest.get()) != EVP_MD_get_size(A.ImageMd)) return false;
  A.SignedDigest.assign(ASN1_STRING_get0_data(digest.get()),
                        ASN1_STRING_get0_data(digest.get()) + ASN1_STRING_length(digest.get()));
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
  // Exactly one signer is accepted, since Judge reports on a single one.
  if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return false;
  A.Signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  return A.Signer && A.Signer->digest_alg && A.Signer->enc_digest;
}

QString MdName(const EVP_MD* Md)
{
  // OpenSSL's short name in lower case: "SHA256" becomes "sha256".
  return QString::fromLatin1(OBJ_nid2sn(EVP_MD_get_type(Md))).toLower();
}

// Judges one parsed signature against the image digest with its algorithm.
TSignatureInfo Judge(TAuthenticode& A, const std::vector<unsigned char>& ImageDigest, const TTrustAnchors* Trust,
                     std::int64_t Now)
{
  TSignatureInfo info;
  X509* cert = SignerCertificate(A.P7.get(), A.Signer);
  info.Signer = SubjectName(cert);
  // The image is compared first: a changed file is reported as BadDigest whether or not the
  // signature itself verifies. The signer's name is already filled in by then, so it is reported
  // with a failure too.
  if (ImageDigest != A.SignedDigest) {
    info.Status = TSignatureStatus::BadDigest;
    return info;
  }
  if (!cert || !VerifySignerInfo(A.P7.get(), A.Signer, cert, A.Content, A.ContentLength)) {
    info.Status = TSignatureStatus::BadSignature;
    return info;
  }
  // Without trust anchors this status stays: the signature matches the image and verifies, and
  // nothing is said about its chain.
  info.Status = TSignatureStatus::Signed;
  const TTimestamp ts = CheckTimestamp(A.P7.get(), A.Signer, Trust);
  if (ts.Valid) {
    info.HaveSignedAt = true;
    info.SignedAt = ts.Time;
  } else if (ts.Present) {
    info.Notes << QStringLiteral("bad-timestamp");
  }
  std::int64_t notAfter = 0;
  // A valid timestamp suppresses this note even when it is not trusted; the chain below is more
  // demanding about the time it uses.
  if (!ts.Valid && EpochOf(X509_get0_notAfter(cert), notAfter) && notAfter < Now)
    info.Notes << QStringLiteral("expired");
  if (Trust) {
    if (ts.Valid && !ts.Trusted) info.Notes << QStringLiteral("timestamp-untrusted");
    // Only a trusted timestamp moves the check back in time. A certificate that ran out in 2020,
    // with a trusted timestamp from 2019, is checked as of 2019; with an untrusted one it is
    // checked as of Now.
    const std::int64_t at = ts.Valid && ts.Trusted ? ts.Time : Now;
    const QString reason = VerifyChain(*Trust, cert, A.P7->d.sign->cert, at, XKU_CODE_SIGN);
    if (reason.isEmpty()) {
      info.Status = TSignatureStatus::Trusted;
    } else {
      info.Status = TSignatureStatus::Untrusted;
      info.Notes << QStringLiteral("untrusted:") + reason;
    }
  }
  return info;
}

// Reads a DER PKCS#7 from Bytes as an Authenticode signature into A; Used:
// the bytes the DER data takes. False when it is not one.
bool ReadAuthenticode(const unsigned char* Bytes, std::size_t Length, TAuthenticode& A, std::size_t* Used = nullptr)
{
  const unsigned char* p = Bytes;
  A.P7.reset(d2i_PKCS7(nullptr, &p, long(Length)));
  // d2i_PKCS7 leaves p just past the structure it read, so the difference is the DER length
  // without any padding after it. The count means something only when the parsing succeeded.
  if (Used) *Used = std::size_t(p - Bytes);
  return A.P7 && ParseAuthenticode(A);
}

// A signature beside the primary one: nested in its unsigned attributes, or
// a further entry of the certificate table.
struct TFurther {
  const char* Kind;  // "nested" or "extra"
  int Number;        // 1, 2, ... within its kind
  TAuthenticode A;
  bool Read = false;
};

TSignatureInfo Check(const peimage::TByteSource& Source, const TSignatureLayout& Layout, const TTrustAnchors* Trust,
                     std::int64_t Now)
{
  TSignatureInfo info;
  const TCertTable table = ReadCertTable(Source, Layout);
  if (table.Result == TCertTable::Empty) {
    info.Status = TSignatureStatus::Unsigned;
    return info;
  }
  // The answer for every early return below, until Judge's result replaces it.
  info.Status = TSignatureStatus::Malformed;
  if (table.Result == TCertTable::Malformed) return info;

  TAuthenticode primary;
  std::size_t used = 0;
  bool padding = table.TrailingBytes;
  // An unreadable primary signature ends the check, while an unreadable further one is kept with
  // Read false and becomes a note.
  if (!ReadAuthenticode(table.Entries[0].data(), table.Entries[0].size(), primary, &used)) return info;
  padding |= EntryHasPadding(table.Entries[0], used);

  std::vector<TFurther> further;
  int nestedCount = 0, extraCount = 0;
  for (const ASN1_TYPE* v : AttributeValues(primary.Signer->unauth_attr, NestedSignatureOid)) {
    // Numbered before it is parsed, so the numbers in the notes follow the position among the
    // attribute's values, unreadable ones included.
    TFurther f{"nested", ++nestedCount, {}, false};
    if (v->type == V_ASN1_SEQUENCE && v->value.sequence)
      f.Read = ReadAuthenticode(v->value.sequence->data, std::size_t(v->value.sequence->length), f.A);
    further.push_back(std::move(f));
  }
  for (std::size_t e = 1; e < table.Entries.size(); ++e) {
    TFurther f{"extra", ++extraCount, {}, false};
    f.Read = ReadAuthenticode(table.Entries[e].data(), table.Entries[e].size(), f.A, &used);
    if (f.Read) padding |= EntryHasPadding(table.Entries[e], used);
    further.push_back(std::move(f));
  }

  // One pass over the image for every digest algorithm the signatures use.
  std::vector<const EVP_MD*> mds{primary.ImageMd};
  // Each algorithm is listed once, the primary's first. A sha1 primary with one nested sha256
  // signature gives two digests, and the notes then begin "sha1", "sha256", "nested:1".
  for (const TFurther& f : further)
    if (f.Read && std::find(mds.begin(), mds.end(), f.A.ImageMd) == mds.end()) mds.push_back(f.A.ImageMd);
  const std::vector<std::vector<unsigned char>> digests = AuthenticodeDigests(Source, Layout, mds);
  // digestFor pairs digests with algorithms by index, so the two lists must be of equal length;
  // otherwise the result stays Malformed.
  if (digests.size() != mds.size()) return info;
  // Md must be one of mds. That holds for the primary and for further signatures with Read true,
  // the only ones it is called for.
  auto digestFor = [&](const EVP_MD* Md) -> const std::vector<unsigned char>& {
    return digests[size_t(std::find(mds.begin(), mds.end(), Md) - mds.begin())];
  };

  info = Judge(primary, digestFor(primary.ImageMd), Trust, Now);
  QStringList notes;
  for (const EVP_MD* md : mds) notes << MdName(md);
  if (nestedCount) notes << QStringLiteral("nested:%1").arg(nestedCount);
  if (extraCount) notes << QStringLiteral("extra-signatures:%1").arg(extraCount);
  for (TFurther& f : further) {
    TSignatureStatus s = TSignatureStatus::Malformed;
    // Only the status is taken; the signer, signing time and notes of a further signature are
    // dropped.
    if (f.Read) s = Judge(f.A, digestFor(f.A.ImageMd), Trust, Now).Status;
    // Signed and Trusted add nothing beyond the counts above. Any other status is named with its
    // kind and number, so a bad second nested signature gives a note starting "nested-2:".
    if (s != TSignatureStatus::Signed && s != TSignatureStatus::Trusted)
      notes << QStringLiteral("%1-%2:%3").arg(QLatin1StringView(f.Kind)).arg(f.Number).arg(SignatureStatusText(s));
  }
  if (table.DataAfterTable) notes << QStringLiteral("data-after-signature");
  if (padding) notes << QStringLiteral("padding-in-certificate-table");
  // Notes on the whole table come first, then those Judge made on the primary signature.
  info.Notes = notes + info.Notes;
  return info;
}

}  // namespace

TSignatureInfo CheckAuthenticode(const peimage::TByteSource& Source, const TSignatureLayout& Layout,
                                 const TTrustAnchors* Trust, std::int64_t Now) noexcept
{
  TSignatureInfo info;
  try {
    info = Check(Source, Layout, Trust, Now);
  } catch (...) {
    // Starts afresh, so that nothing half filled in goes out with the Malformed status. Catching
    // everything is what keeps the noexcept promise: an exception leaving here would end the
    // program.
    info = TSignatureInfo{};
    info.Status = TSignatureStatus::Malformed;
  }
  // OpenSSL queues errors per thread, and a failed parse can leave some behind; cleared here, they
  // cannot be taken for those of a later call on this thread.
  ERR_clear_error();
  return info;
}
