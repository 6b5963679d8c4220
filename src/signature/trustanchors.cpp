/*
 * Loads a user's trust file into an OpenSSL store that chain building then searches for anchors.
 * Load reads the whole file into memory, decides between PEM and DER by its content, and adds the
 * certificates one by one. It either returns an object holding at least one certificate or throws
 * EError. The object owns the store and frees it when the last shared pointer goes.
 */
#include "signature/trustanchors.h"

#include "peimage/bytesource.h"
#include "platform/error.h"
#include "platform/safeopen.h"

#include <cerrno>
#include <cstring>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

// Larger files are not certificate lists.
constexpr qint64 MaxTrustFile = 64 << 20;

}  // namespace

std::shared_ptr<const TTrustAnchors> TTrustAnchors::Load(const QString& Path)
{
  // Opened as a listed file is: a FIFO or a device named by mistake never blocks.
  platform::TRegularFile file = platform::OpenRegularFile(Path);
  if (file.NotRegular()) throw EError(QStringLiteral("The trust file %1 is not a regular file.").arg(Path));
  if (!file.IsOpen())
    throw EError(QStringLiteral("Cannot read the trust file %1: %2")
                     .arg(Path, QString::fromLocal8Bit(std::strerror(file.Error()))));
  if (file.Stat().st_size > MaxTrustFile) throw EError(QStringLiteral("The trust file %1 is too large.").arg(Path));
  QByteArray data(qsizetype(file.Stat().st_size), Qt::Uninitialized);
  const long long n = peimage::ReadFd(file.Fd(), data.data(), std::size_t(data.size()), 0);
  if (n < 0)
    throw EError(QStringLiteral("Cannot read the trust file %1: %2").arg(Path, QString::fromLocal8Bit(std::strerror(errno))));
  // Fewer bytes than stat reported may arrive, and the rest of the buffer is uninitialized.
  data.truncate(qsizetype(n));

  X509_STORE* store = X509_STORE_new();
  if (!store) throw EError(QStringLiteral("Out of memory reading the trust file %1.").arg(Path));
  // Takes ownership of the store now, so the throw below for an empty file frees it; the count is
  // filled in at the end.
  std::shared_ptr<const TTrustAnchors> anchors(new TTrustAnchors(store, 0));
  int count = 0;
  auto add = [&](X509* Cert) {
    // The store takes its own reference, so Cert is released here whether or not it was added.
    if (X509_STORE_add_cert(store, Cert) == 1) ++count;
    X509_free(Cert);
  };
  if (data.contains("-----BEGIN")) {
    // The BIO reads data in place without copying it.
    BIO* bio = BIO_new_mem_buf(data.constData(), int(data.size()));
    while (X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr) add(cert);
    BIO_free(bio);
  } else {
    // One or more DER certificates, one after another.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.constData());
    const unsigned char* const end = p + data.size();
    while (p < end) {
      // d2i_X509 moves p past the certificate it decoded. The first bytes that do not decode end
      // the loop, and the certificates before them are kept.
      X509* cert = d2i_X509(nullptr, &p, long(end - p));
      if (!cert) break;
      add(cert);
    }
  }
  ERR_clear_error();
  if (count == 0) throw EError(QStringLiteral("The trust file %1 holds no certificate.").arg(Path));
  // Lets a chain end at an intermediate from the file without reaching a self-signed root.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  // The object itself was created non-const above, so writing through the cast is well defined.
  const_cast<TTrustAnchors&>(*anchors).FCount = count;
  return anchors;
}

TTrustAnchors::~TTrustAnchors()
{
  X509_STORE_free(FStore);
}
