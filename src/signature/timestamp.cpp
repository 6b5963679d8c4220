/*
 * Finds the timestamp among a signer's unsigned attributes and checks it in stages: its own
 * signature, its tie to the outer signature's value, its time and, when anchors are given, its
 * signer's chain. CheckTimestamp picks the kind and passes one TTimestamp to the matching check,
 * which returns early at the first stage that fails. The fields therefore fill in order: Present,
 * then Time and Valid, then Trusted.
 */
#include "signature/timestamp.h"

#include "signature/sslutil.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <cstring>

using namespace sslutil;

namespace {

const char* const Rfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";
const char* const CounterSignatureOid = "1.2.840.113549.1.9.6";

struct TTstFree {
  void operator()(TS_TST_INFO* P) const { TS_TST_INFO_free(P); }
};

// Whether Imprint is the digest, with its algorithm, of Data.
bool ImprintMatches(const X509_ALGOR* Algorithm, const ASN1_OCTET_STRING* Imprint, const ASN1_OCTET_STRING* Data)
{
  const EVP_MD* md = Algorithm ? EVP_get_digestbyobj(Algorithm->algorithm) : nullptr;
  if (!md || !Imprint || !Data) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(ASN1_STRING_get0_data(Data), size_t(ASN1_STRING_length(Data)), digest, &n, md, nullptr) != 1)
    return false;
  // The lengths are compared first, so memcmp never reads past a shorter imprint.
  return int(n) == ASN1_STRING_length(Imprint) && std::memcmp(digest, ASN1_STRING_get0_data(Imprint), n) == 0;
}

// The token's own certificates and the outer signature's, for chain building.
STACK_OF(X509) * CertsOf(PKCS7* P7)
{
  return PKCS7_type_is_signed(P7) ? P7->d.sign->cert : nullptr;
}

struct TCmsFree {
  void operator()(CMS_ContentInfo* P) const { CMS_ContentInfo_free(P); }
  // Frees the certificates along with the stack, which suits CMS_get1_certs, since it hands out
  // its own references.
  void operator()(STACK_OF(X509) * P) const { sk_X509_pop_free(P, X509_free); }
};

// The token is read as CMS: tokens are SignedData of version 3, whose
// certificate sets PKCS#7 readers do not always take.
void CheckRfc3161(PKCS7* Outer, PKCS7_SIGNER_INFO* SignerInfo, const ASN1_TYPE* Value, const TTrustAnchors* Trust,
                  TTimestamp& T)
{
  if (Value->type != V_ASN1_SEQUENCE) return;
  const unsigned char* p = Value->value.sequence->data;
  const std::unique_ptr<CMS_ContentInfo, TCmsFree> token(
      d2i_CMS_ContentInfo(nullptr, &p, Value->value.sequence->length));
  if (!token || OBJ_obj2nid(CMS_get0_eContentType(token.get())) != NID_id_smime_ct_TSTInfo) return;
  // The signature over the TSTInfo, the TSA's certificate found in the token
  // or beside the outer signature; its chain is judged below, if at all.
  const TPtr<BIO> content(BIO_new(BIO_s_mem()));
  // CMS_verify also writes the signed content into the BIO, so the TSTInfo parsed below is exactly
  // what the signature covers.
  if (!content || CMS_verify(token.get(), CertsOf(Outer), nullptr, nullptr, content.get(),
                             CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
    return;
  char* data = nullptr;
  const long n = BIO_get_mem_data(content.get(), &data);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(data);
  const std::unique_ptr<TS_TST_INFO, TTstFree> info(d2i_TS_TST_INFO(nullptr, &q, n));
  if (!info) return;
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
  // Ties the token to this signature: a genuine token issued for another one has a different
  // imprint and is turned down.
  if (!ImprintMatches(TS_MSG_IMPRINT_get_algo(imprint), TS_MSG_IMPRINT_get_msg(imprint), SignerInfo->enc_digest))
    return;
  if (!EpochOf(TS_TST_INFO_get_time(info.get()), T.Time)) return;
  T.Valid = true;
  if (!Trust) return;
  // A new stack of certificates the token keeps owning.
  STACK_OF(X509)* signers = CMS_get0_signers(token.get());
  // With several signers it would be unclear whose chain to judge, so Trusted stays false unless
  // there is exactly one.
  X509* tsa = sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
  // Frees the stack but not its certificates; tsa stays usable while token lives.
  sk_X509_free(signers);
  const std::unique_ptr<STACK_OF(X509), TCmsFree> pool(CMS_get1_certs(token.get()));
  // The copy shares pointers without taking references, so it is released with sk_X509_free alone.
  // Pushing Outer's certificates onto pool itself would make pool free certificates that Outer
  // owns.
  STACK_OF(X509)* untrusted = pool ? sk_X509_dup(pool.get()) : sk_X509_new_null();
  for (int i = 0; untrusted && i < sk_X509_num(CertsOf(Outer)); ++i)
    sk_X509_push(untrusted, sk_X509_value(CertsOf(Outer), i));
  // Judged at the token's own time, so a certificate that has expired since then still passes.
  T.Trusted = tsa && VerifyChain(*Trust, tsa, untrusted, T.Time, XKU_TIMESTAMP).isEmpty();
  sk_X509_free(untrusted);
}

void CheckCounterSignature(PKCS7* Outer, PKCS7_SIGNER_INFO* SignerInfo, const ASN1_TYPE* Value,
                           const TTrustAnchors* Trust, TTimestamp& T)
{
  if (Value->type != V_ASN1_SEQUENCE) return;
  const unsigned char* p = Value->value.sequence->data;
  TPtr<PKCS7_SIGNER_INFO> counter(d2i_PKCS7_SIGNER_INFO(nullptr, &p, Value->value.sequence->length));
  if (!counter) return;
  // A counter-signature has no certificate set of its own; its signer must be among the outer
  // signature's certificates.
  X509* tsa = SignerCertificate(Outer, counter.get());
  // The counter-signature signs the digest of the outer signature's value.
  const ASN1_OCTET_STRING* signature = SignerInfo->enc_digest;
  if (!tsa || !VerifySignerInfo(Outer, counter.get(), tsa, ASN1_STRING_get0_data(signature),
                                size_t(ASN1_STRING_length(signature))))
    return;
  // Read as a signed attribute and only after the signature has been verified, so the time is
  // covered by it.
  const ASN1_TYPE* when = PKCS7_get_signed_attribute(counter.get(), NID_pkcs9_signingTime);
  if (!when || (when->type != V_ASN1_UTCTIME && when->type != V_ASN1_GENERALIZEDTIME)) return;
  // Both time types are string pointers in the same union, and the string carries its own type, so
  // utctime serves for GeneralizedTime too.
  if (!EpochOf(when->value.utctime, T.Time)) return;
  T.Valid = true;
  if (Trust) T.Trusted = VerifyChain(*Trust, tsa, CertsOf(Outer), T.Time, XKU_TIMESTAMP).isEmpty();
}

}  // namespace

TTimestamp CheckTimestamp(PKCS7* P7, PKCS7_SIGNER_INFO* SignerInfo, const TTrustAnchors* Trust)
{
  TTimestamp t;
  const ASN1_TYPE* token = AttributeValue(SignerInfo->unauth_attr, Rfc3161TimestampOid);
  // A token takes precedence: the counter-signature is not consulted beside one, even if the token
  // then fails.
  const ASN1_TYPE* counter = token ? nullptr : AttributeValue(SignerInfo->unauth_attr, CounterSignatureOid);
  if (!token && !counter) return t;
  // Set before the checks, so a timestamp that fails them is told apart from none at all.
  t.Present = true;
  if (token) CheckRfc3161(P7, SignerInfo, token, Trust, t);
  else CheckCounterSignature(P7, SignerInfo, counter, Trust, t);
  ERR_clear_error();
  return t;
}
