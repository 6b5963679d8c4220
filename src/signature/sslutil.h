#pragma once
// Small helpers over OpenSSL shared by the signature check's units.

#include <QString>

#include <openssl/asn1.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <vector>

class TTrustAnchors;

namespace sslutil {

struct TFree {
  void operator()(PKCS7* P) const { PKCS7_free(P); }
  void operator()(PKCS7_SIGNER_INFO* P) const { PKCS7_SIGNER_INFO_free(P); }
  void operator()(ASN1_OBJECT* P) const { ASN1_OBJECT_free(P); }
  void operator()(X509_STORE_CTX* P) const { X509_STORE_CTX_free(P); }
  void operator()(X509_ALGOR* P) const { X509_ALGOR_free(P); }
  void operator()(ASN1_OCTET_STRING* P) const { ASN1_OCTET_STRING_free(P); }
  void operator()(BIO* P) const { BIO_free_all(P); }
};
template <class T>
using TPtr = std::unique_ptr<T, TFree>;

// Seconds since the epoch of an ASN.1 time; false when it cannot be read.
bool EpochOf(const ASN1_TIME* Time, std::int64_t& Seconds);

// The first value of the attribute with the dotted OID in Attributes, or null.
ASN1_TYPE* AttributeValue(const STACK_OF(X509_ATTRIBUTE) * Attributes, const char* Oid);
// Every value of every attribute with the dotted OID.
std::vector<ASN1_TYPE*> AttributeValues(const STACK_OF(X509_ATTRIBUTE) * Attributes, const char* Oid);

// The certificate of P7's set that issued SignerInfo's signature, or null.
X509* SignerCertificate(PKCS7* P7, PKCS7_SIGNER_INFO* SignerInfo);

// Verifies SignerInfo's signature over Content (hashed with its digest
// algorithm) and its signed attributes, with Cert's key. No chain is built.
bool VerifySignerInfo(PKCS7* P7, PKCS7_SIGNER_INFO* SignerInfo, X509* Cert, const unsigned char* Content,
                      std::size_t Length);

// The subject's common name of Cert, or its whole subject (RFC 2253) without one.
QString SubjectName(X509* Cert);

// Builds Leaf's chain from Untrusted to an anchor of Trust, valid at At, each
// certificate that limits its extended key usage allowing Usage (XKU_*).
// Empty on success, else a short reason ("no-anchor", "expired", ...).
QString VerifyChain(const TTrustAnchors& Trust, X509* Leaf, STACK_OF(X509) * Untrusted, std::int64_t At,
                    std::uint32_t Usage);

}  // namespace sslutil
