/*
 * Wraps the OpenSSL steps behind checking a signature or a timestamp: finding attributes and the
 * signer's certificate, verifying one signer, and building a certificate chain. Proof and trust
 * are kept apart: VerifySignerInfo checks a signature with a given key, and VerifyChain judges
 * whether a certificate reaches an anchor. Attribute values and signer certificates are handed out
 * as borrowed pointers, which live no longer than the PKCS#7 structure that holds them.
 */
#include "signature/sslutil.h"

#include "signature/trustanchors.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace sslutil {

bool EpochOf(const ASN1_TIME* Time, std::int64_t& Seconds)
{
  std::tm tm{};
  if (!Time || ASN1_TIME_to_tm(Time, &tm) != 1) return false;
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  Seconds = std::int64_t(::timegm(&tm));
  return true;
}

std::vector<ASN1_TYPE*> AttributeValues(const STACK_OF(X509_ATTRIBUTE) * Attributes, const char* Oid)
{
  std::vector<ASN1_TYPE*> values;
  const TPtr<ASN1_OBJECT> wanted(OBJ_txt2obj(Oid, 1));
  if (!wanted) return values;
  // A null stack counts as -1, so a signer without attributes gives an empty list.
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(Attributes); ++i) {
    X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(Attributes, i);
    if (OBJ_cmp(X509_ATTRIBUTE_get0_object(a), wanted.get()) != 0) continue;
    for (int v = 0; v < X509_ATTRIBUTE_count(a); ++v)
      if (ASN1_TYPE* t = X509_ATTRIBUTE_get0_type(a, v)) values.push_back(t);
  }
  return values;
}

ASN1_TYPE* AttributeValue(const STACK_OF(X509_ATTRIBUTE) * Attributes, const char* Oid)
{
  const std::vector<ASN1_TYPE*> values = AttributeValues(Attributes, Oid);
  return values.empty() ? nullptr : values.front();
}

X509* SignerCertificate(PKCS7* P7, PKCS7_SIGNER_INFO* SignerInfo)
{
  if (!PKCS7_type_is_signed(P7) || !SignerInfo->issuer_and_serial) return nullptr;
  return X509_find_by_issuer_and_serial(P7->d.sign->cert, SignerInfo->issuer_and_serial->issuer,
                                        SignerInfo->issuer_and_serial->serial);
}

bool VerifySignerInfo(PKCS7* P7, PKCS7_SIGNER_INFO* SignerInfo, X509* Cert, const unsigned char* Content,
                      std::size_t Length)
{
  const EVP_MD* md = EVP_get_digestbyobj(SignerInfo->digest_alg->algorithm);
  if (!md || !Cert) return false;
  // The signature check reads the content's digest from a digest filter.
  TPtr<BIO> chain(BIO_new(BIO_f_md()));
  if (!chain || BIO_set_md(chain.get(), md) != 1) return false;
  BIO* sink = BIO_new(BIO_s_null());
  if (!sink) return false;
  // The filter hashes what the next BIO accepts, so without a sink nothing would be digested. Once
  // pushed, the sink is freed together with chain by BIO_free_all.
  BIO_push(chain.get(), sink);
  if (Length > 0 && BIO_write(chain.get(), Content, int(Length)) != int(Length)) return false;
  const bool ok = PKCS7_signatureVerify(chain.get(), P7, SignerInfo, Cert) == 1;
  // OpenSSL's error queue belongs to the thread; entries left here could be taken for a later
  // call's failure.
  ERR_clear_error();
  return ok;
}

QString SubjectName(X509* Cert)
{
  X509_NAME* name = Cert ? X509_get_subject_name(Cert) : nullptr;
  if (!name) return QString();
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at >= 0) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    if (n >= 0) {
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
      OPENSSL_free(utf8);
      // An empty common name falls through to the whole subject, as a failed conversion does.
      if (!text.isEmpty()) return text;
    }
  }
  TPtr<BIO> out(BIO_new(BIO_s_mem()));
  // With ESC_MSB cleared, non-ASCII letters come out as UTF-8 instead of backslash escapes.
  if (!out || X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return QString();
  char* data = nullptr;
  const long n = BIO_get_mem_data(out.get(), &data);
  return QString::fromUtf8(data, qsizetype(n));
}

QString VerifyChain(const TTrustAnchors& Trust, X509* Leaf, STACK_OF(X509) * Untrusted, std::int64_t At,
                    std::uint32_t Usage)
{
  TPtr<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), Trust.Store(), Leaf, Untrusted) != 1) return QStringLiteral("error");
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // An anchor need not be self-signed: the chain may end at an intermediate found in the store.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  X509_VERIFY_PARAM_set_time(param, time_t(At));
  const int ok = X509_verify_cert(ctx.get());
  const int err = X509_STORE_CTX_get_error(ctx.get());
  QString reason;
  if (ok != 1) {
    switch (err) {
      case X509_V_ERR_CERT_HAS_EXPIRED: reason = QStringLiteral("expired"); break;
      case X509_V_ERR_CERT_NOT_YET_VALID: reason = QStringLiteral("not-yet-valid"); break;
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: reason = QStringLiteral("no-anchor"); break;
      case X509_V_ERR_INVALID_PURPOSE: reason = QStringLiteral("wrong-usage"); break;
      case X509_V_ERR_CERT_SIGNATURE_FAILURE: reason = QStringLiteral("bad-certificate-signature"); break;
      default: reason = QStringLiteral("chain-error-%1").arg(err); break;
    }
  } else {
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
    // No purpose is set on param, so usage is checked here over the whole chain, the anchor
    // included. A certificate without the extension reports all bits set and passes; one limited
    // to TLS servers reports 1, which shares no bit with XKU_TIMESTAMP or XKU_ANYEKU and gives
    // "wrong-usage".
    for (int i = 0; i < sk_X509_num(chain) && reason.isEmpty(); ++i)
      if (!(X509_get_extended_key_usage(sk_X509_value(chain, i)) & (Usage | XKU_ANYEKU))) reason = QStringLiteral("wrong-usage");
  }
  ERR_clear_error();
  return reason;
}

}  // namespace sslutil
