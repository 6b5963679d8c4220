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
  const unsigned char* Content = nullptr;         // SpcIndirectDataContent without its tag and length
  std::size_t ContentLength = 0;
};

// The TLV at P (Remaining bytes): its value's start and length; false when it
// does not fit.
bool ReadTlv(const unsigned char*& P, long Remaining, long& Length, int& Tag)
{
  int cls = 0;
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
  A.Content = p;
  A.ContentLength = std::size_t(len);
  const unsigned char* const contentEnd = p + len;
  if (!ReadTlv(p, long(contentEnd - p), len, tag) || tag != V_ASN1_SEQUENCE || len > contentEnd - p) return false;
  p += len;
  if (!ReadTlv(p, long(contentEnd - p), len, tag) || tag != V_ASN1_SEQUENCE || len > contentEnd - p) return false;
  const unsigned char* const digestEnd = p + len;
  const TPtr<X509_ALGOR> algorithm(d2i_X509_ALGOR(nullptr, &p, long(digestEnd - p)));
  if (!algorithm || p > digestEnd) return false;
  const TPtr<ASN1_OCTET_STRING> digest(d2i_ASN1_OCTET_STRING(nullptr, &p, long(digestEnd - p)));
  if (!digest || p > digestEnd) return false;
  A.ImageMd = EVP_get_digestbyobj(algorithm->algorithm);
  if (!A.ImageMd || ASN1_STRING_length(digest.get()) != EVP_MD_get_size(A.ImageMd)) return false;
  A.SignedDigest.assign(ASN1_STRING_get0_data(digest.get()),
                        ASN1_STRING_get0_data(digest.get()) + ASN1_STRING_length(digest.get()));
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
  if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return false;
  A.Signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  return A.Signer && A.Signer->digest_alg && A.Signer->enc_digest;
}

QString MdName(const EVP_MD* Md)
{
  return QString::fromLatin1(OBJ_nid2sn(EVP_MD_get_type(Md))).toLower();
}

// Judges one parsed signature against the image digest with its algorithm.
TSignatureInfo Judge(TAuthenticode& A, const std::vector<unsigned char>& ImageDigest, const TTrustAnchors* Trust,
                     std::int64_t Now)
{
  TSignatureInfo info;
  X509* cert = SignerCertificate(A.P7.get(), A.Signer);
  info.Signer = SubjectName(cert);
  if (ImageDigest != A.SignedDigest) {
    info.Status = TSignatureStatus::BadDigest;
    return info;
  }
  if (!cert || !VerifySignerInfo(A.P7.get(), A.Signer, cert, A.Content, A.ContentLength)) {
    info.Status = TSignatureStatus::BadSignature;
    return info;
  }
  info.Status = TSignatureStatus::Signed;
  const TTimestamp ts = CheckTimestamp(A.P7.get(), A.Signer, Trust);
  if (ts.Valid) {
    info.HaveSignedAt = true;
    info.SignedAt = ts.Time;
  } else if (ts.Present) {
    info.Notes << QStringLiteral("bad-timestamp");
  }
  std::int64_t notAfter = 0;
  if (!ts.Valid && EpochOf(X509_get0_notAfter(cert), notAfter) && notAfter < Now)
    info.Notes << QStringLiteral("expired");
  if (Trust) {
    if (ts.Valid && !ts.Trusted) info.Notes << QStringLiteral("timestamp-untrusted");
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

TSignatureInfo Check(const TSignatureRead& Read, const TSignatureLayout& Layout, const TTrustAnchors* Trust,
                     std::int64_t Now)
{
  TSignatureInfo info;
  const TCertTable table = ReadCertTable(Read, Layout);
  if (table.Result == TCertTable::Empty) {
    info.Status = TSignatureStatus::Unsigned;
    return info;
  }
  info.Status = TSignatureStatus::Malformed;
  if (table.Result == TCertTable::Malformed) return info;

  TAuthenticode primary;
  const unsigned char* p = table.Signature.data();
  primary.P7.reset(d2i_PKCS7(nullptr, &p, long(table.Signature.size())));
  if (!primary.P7 || !ParseAuthenticode(primary)) return info;
  QStringList layoutNotes;
  if (table.DataAfterTable) layoutNotes << QStringLiteral("data-after-signature");
  if (CertTableHasPadding(table, Layout, std::size_t(p - table.Signature.data())))
    layoutNotes << QStringLiteral("padding-in-certificate-table");

  // Nested signatures ride in the primary signer's unsigned attributes.
  std::vector<TAuthenticode> nested;
  std::vector<bool> nestedRead;
  for (const ASN1_TYPE* v : AttributeValues(primary.Signer->unauth_attr, NestedSignatureOid)) {
    TAuthenticode n;
    if (v->type == V_ASN1_SEQUENCE && v->value.sequence) {
      const unsigned char* q = v->value.sequence->data;
      n.P7.reset(d2i_PKCS7(nullptr, &q, v->value.sequence->length));
    }
    nestedRead.push_back(n.P7 && ParseAuthenticode(n));
    nested.push_back(std::move(n));
  }

  // One pass over the image for every digest algorithm the signatures use.
  std::vector<const EVP_MD*> mds{primary.ImageMd};
  for (size_t i = 0; i < nested.size(); ++i)
    if (nestedRead[i] && std::find(mds.begin(), mds.end(), nested[i].ImageMd) == mds.end())
      mds.push_back(nested[i].ImageMd);
  const std::vector<std::vector<unsigned char>> digests = AuthenticodeDigests(Read, Layout, mds);
  if (digests.size() != mds.size()) return info;
  auto digestFor = [&](const EVP_MD* Md) -> const std::vector<unsigned char>& {
    return digests[size_t(std::find(mds.begin(), mds.end(), Md) - mds.begin())];
  };

  info = Judge(primary, digestFor(primary.ImageMd), Trust, Now);
  QStringList notes;
  for (const EVP_MD* md : mds) notes << MdName(md);
  if (!nested.empty()) notes << QStringLiteral("nested:%1").arg(nested.size());
  for (size_t i = 0; i < nested.size(); ++i) {
    TSignatureStatus s = TSignatureStatus::Malformed;
    if (nestedRead[i]) s = Judge(nested[i], digestFor(nested[i].ImageMd), Trust, Now).Status;
    if (s != TSignatureStatus::Signed && s != TSignatureStatus::Trusted)
      notes << QStringLiteral("nested-%1:%2").arg(i + 1).arg(SignatureStatusText(s));
  }
  info.Notes = notes + layoutNotes + info.Notes;
  return info;
}

}  // namespace

TSignatureInfo CheckAuthenticode(const TSignatureRead& Read, const TSignatureLayout& Layout,
                                 const TTrustAnchors* Trust, std::int64_t Now) noexcept
{
  TSignatureInfo info;
  try {
    info = Check(Read, Layout, Trust, Now);
  } catch (...) {
    info = TSignatureInfo{};
    info.Status = TSignatureStatus::Malformed;
  }
  ERR_clear_error();
  return info;
}
