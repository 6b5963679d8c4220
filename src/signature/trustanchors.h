#pragma once
// The certificates a user names as trust anchors for code signing. Each one
// is an anchor, intermediates too; nothing comes from the system's stores.

#include <QString>

#include <memory>

typedef struct x509_store_st X509_STORE;

class TTrustAnchors {
public:
  // Reads every certificate of the file at Path, PEM (one or more) or DER.
  // Throws EError naming the reason when the file cannot be read or holds no certificate.
  static std::shared_ptr<const TTrustAnchors> Load(const QString& Path);

  ~TTrustAnchors();
  TTrustAnchors(const TTrustAnchors&) = delete;
  TTrustAnchors& operator=(const TTrustAnchors&) = delete;

  X509_STORE* Store() const { return FStore; }
  int Count() const { return FCount; }

private:
  TTrustAnchors(X509_STORE* Store, int Count) : FStore(Store), FCount(Count) {}
  X509_STORE* FStore;
  int FCount;
};
