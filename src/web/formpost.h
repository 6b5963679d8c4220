#pragma once
// The form-post client shared by every request to the vendor's web service:
// the form encoding, the secure and plain transports on libcurl and the
// secure-then-plain fallback. Replies are read by web/replyreader.h.

#include "common/formatsettings.h"
#include "web/replyreader.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

// Lets another thread abandon a request in progress at once (the window
// closing while a check waits on the network). A cancelled token makes every
// later request with it fail at once too.
class TCancelToken {
public:
  TCancelToken() = default;
  TCancelToken(const TCancelToken&) = delete;
  TCancelToken& operator=(const TCancelToken&) = delete;

  void Cancel();
  bool IsCancelled() const { return FCancelled.load(std::memory_order_acquire); }

  // Used by the transport: the request being waited on, woken by Cancel.
  void Attach(void* MultiHandle);
  void Detach();

private:
  std::atomic<bool> FCancelled{false};
  std::mutex FLock;
  void* FMulti = nullptr;
};

// How a request is made besides its URL, fields and time-out.
struct TPostOptions {
  // PEM file of the certificate authorities the secure transport trusts
  // instead of the system's store. Empty: the system's store.
  QString CaFile;
  // Optional; see TCancelToken.
  std::shared_ptr<TCancelToken> Cancel;
  // The locale the numbers of a failure's text are written with.
  TFormatSettings FormatSettings = TFormatSettings::FromLocale(QLocale::c());
};

// The body of a form post: each "name=value" field split at its first "=",
// name and value percent-encoded separately (A-Z a-z 0-9 * - . _ kept, blank
// as "+", every other character as its UTF-8 bytes in "%XX"), joined by "&".
QByteArray EncodeForm(const QStringList& Fields);

// Sends Fields to Url and returns the reply text. "https://" URLs (any case)
// take the secure transport: the server's certificate and host name are
// verified, and the body comes back whatever the HTTP status. Any other URL
// takes the plain transport, where a status outside 2xx is an error. A host
// under the reserved "invalid" domain fails at once.
// TimeoutMs bounds the connect and, separately, each wait for the reply; the
// whole attempt takes at most twice that.
// Throws EError with the transport's message on failure.
QString PostForm(const QString& Url, const QStringList& Fields, int TimeoutMs, const TPostOptions& Options = {});

// What PostWithFallback saw of its attempts.
struct TFallbackResult {
  QString Reply;         // empty when both attempts failed
  bool SecureFailed = false;
  bool PlainTried = false;
  bool PlainFailed = false;
  QString SecureError;   // message of the failed secure attempt
  QString PlainError;    // message of the failed plain attempt
};

// PostForm to "https://" + Endpoint; when that fails, once to "http://" + Endpoint.
TFallbackResult PostWithFallback(const QString& Endpoint, const QStringList& Fields, int TimeoutMs,
                                 const TPostOptions& Options = {});
