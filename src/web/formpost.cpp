/*
 * Encodes fields as a form body and posts them with libcurl, first over https and, if that fails,
 * over http. PostWithFallback calls PostForm for each attempt, and PostForm gives each its own
 * TRequest, whose Run drives a multi handle in a loop. The callbacks fill a TTransfer with the
 * reply and the time of the last data, which the loop checks for time-outs. Failures travel as
 * EError up to PostWithFallback, which records them. A TCancelToken may be cancelled from another
 * thread while the loop runs.
 */
#include "web/formpost.h"

#include "common/formatsettings.h"
#include "platform/error.h"
#include "web/replyreader.h"

#include <QUrl>

#include <curl/curl.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Has to run before the first handle is created; threads that arrive together wait until the one
// initialization is done.
void InitCurlOnce()
{
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Compares with ASCII ranges only, so no byte of a multi-byte UTF-8 character is kept.
bool KeptAsIs(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

void EncodeInto(QByteArray& Out, const QString& Text)
{
  static const char Hex[] = "0123456789ABCDEF";
  const QByteArray utf8 = Text.toUtf8();
  for (const char c : utf8) {
    if (KeptAsIs(c)) {
      Out += c;
    } else if (c == ' ') {
      Out += '+';
    } else {
      // char may be signed, and a negative value would index outside Hex. As unsigned, the first
      // byte of "é", 0xC3, gives 12 and 3, so "%C3"; the whole letter becomes "%C3%A9".
      const auto b = static_cast<unsigned char>(c);
      Out += '%';
      Out += Hex[b >> 4];
      Out += Hex[b & 0x0F];
    }
  }
}

// State of one transfer, filled by libcurl's callbacks.
struct TTransfer {
  TReplyReader Reply;
  // Stays at the default time point until the first header or body data arrives; Run tests for
  // that value.
  Clock::time_point LastReceived;
};

// Returning less than was handed over ends the transfer: a reply past the
// limit is not read any further.
size_t OnBody(char* Data, size_t Size, size_t Count, void* User)
{
  auto* t = static_cast<TTransfer*>(User);
  t->LastReceived = Clock::now();
  return t->Reply.AddBody(QByteArrayView(Data, qsizetype(Size * Count))) ? Size * Count : 0;
}

size_t OnHeader(char* Data, size_t Size, size_t Count, void* User)
{
  auto* t = static_cast<TTransfer*>(User);
  t->LastReceived = Clock::now();
  return t->Reply.AddHeader(QByteArrayView(Data, qsizetype(Size * Count))) ? Size * Count : 0;
}

// Owns the libcurl handles of one request; frees them on every path.
class TRequest {
public:
  TRequest() : FEasy(curl_easy_init()), FMulti(curl_multi_init()) {}
  ~TRequest()
  {
    // Detaching comes first, so that Cancel can no longer wake a handle about to be freed. The
    // easy handle leaves the multi handle before either is cleaned up, and the header list goes
    // last because the easy handle refers to it.
    if (FCancel) FCancel->Detach();
    if (FMulti && FEasy && FAdded) curl_multi_remove_handle(FMulti, FEasy);
    if (FEasy) curl_easy_cleanup(FEasy);
    if (FMulti) curl_multi_cleanup(FMulti);
    if (FHeaders) curl_slist_free_all(FHeaders);
  }
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

  QString Run(const QByteArray& Url, const QByteArray& Body, bool Secure, int TimeoutMs, const TPostOptions& Options)
  {
    if (!FEasy || !FMulti) throw EError(QStringLiteral("Out of memory"));
    char errors[CURL_ERROR_SIZE] = {};
    TTransfer transfer;
    // Zero or less becomes 0, which switches off the total limit and the reply check in the loop
    // and leaves libcurl its default connect limit.
    const long timeout = TimeoutMs > 0 ? TimeoutMs : 0;

    curl_easy_setopt(FEasy, CURLOPT_URL, Url.constData());
    curl_easy_setopt(FEasy, CURLOPT_PROTOCOLS_STR, Secure ? "https" : "http");
    // A redirect is returned as the reply itself; on the plain transport its status then counts as
    // an error.
    curl_easy_setopt(FEasy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which would not suit requests made on worker
    // threads.
    curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FEasy, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(FEasy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // At most one time-out for the connect and one for the reply.
    curl_easy_setopt(FEasy, CURLOPT_TIMEOUT_MS, 2 * timeout);
    // A reply declaring a length past the limit is refused before its body.
    curl_easy_setopt(FEasy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxReplyBytes));
    curl_easy_setopt(FEasy, CURLOPT_POST, 1L);
    // The size must be set before COPYPOSTFIELDS, which uses it to know how many bytes to copy.
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE, static_cast<long>(Body.size()));
    curl_easy_setopt(FEasy, CURLOPT_COPYPOSTFIELDS, Body.constData());
    curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(FEasy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(FEasy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(FEasy, CURLOPT_HEADERDATA, &transfer);
    if (Secure) {
      curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYHOST, 2L);
      if (!Options.CaFile.isEmpty()) {
        const QByteArray ca = Options.CaFile.toLocal8Bit();
        curl_easy_setopt(FEasy, CURLOPT_CAINFO, ca.constData());
        // Clears any default certificate directory, so that only the authorities in the given file
        // count.
        curl_easy_setopt(FEasy, CURLOPT_CAPATH, nullptr);
      }
      FHeaders = curl_slist_append(FHeaders, "Connection: close");
      FHeaders = curl_slist_append(FHeaders, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    } else {
      FHeaders = curl_slist_append(FHeaders, "Content-Type: application/x-www-form-urlencoded");
    }
    // libcurl would add "Expect: 100-continue" to larger bodies; no header beyond ours is sent.
    FHeaders = curl_slist_append(FHeaders, "Expect:");
    curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaders);

    if (curl_multi_add_handle(FMulti, FEasy) != CURLM_OK) throw EError(QStringLiteral("Out of memory"));
    FAdded = true;
    if (Options.Cancel) {
      FCancel = Options.Cancel.get();
      // A Cancel that came before this found no handle to wake, but its flag is already set and
      // the first check in the loop sees it.
      FCancel->Attach(FMulti);
    }

    const auto wait = std::chrono::milliseconds(timeout);
    bool connected = false;
    for (;;) {
      if (FCancel && FCancel->IsCancelled()) throw EError(QStringLiteral("The request was cancelled"));
      int running = 0;
      if (curl_multi_perform(FMulti, &running) != CURLM_OK) throw EError(QStringLiteral("Transfer failed"));
      // Zero means finished, whether well or badly; the outcome is read from the message queue
      // after the loop.
      if (running == 0) break;
      // The reply time-out counts from the end of the connect (and TLS
      // negotiation) and from every byte received since.
      if (!connected) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(FEasy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer > 0) {
          connected = true;
          // If data has already arrived, its time is kept rather than replaced by a later one.
          if (transfer.LastReceived == Clock::time_point{}) transfer.LastReceived = Clock::now();
        }
      }
      // With 3000 ms, a reply that pauses longer than 3 seconds ends here. One that sends a byte
      // every 2 seconds passes this check and is ended by the total limit of 6 seconds.
      if (connected && timeout > 0 && Clock::now() - transfer.LastReceived > wait)
        throw EError(QStringLiteral("Operation timed out after %1 milliseconds with no reply").arg(timeout));
      // Waits at most 50 ms, so the time-out is checked even when nothing arrives; a wake-up from
      // Cancel ends the wait sooner.
      curl_multi_poll(FMulti, nullptr, 0, 50, nullptr);
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(FMulti, &queued))
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    // Tested before the general error, because a reply refused by a callback would otherwise be
    // reported as a mere write failure.
    if (transfer.Reply.Overflowed() || result == CURLE_FILESIZE_EXCEEDED)
      throw EError(QStringLiteral("The reply is larger than %1 bytes.").arg(FormatGrouped(MaxReplyBytes, Options.FormatSettings)));
    if (result != CURLE_OK)
      throw EError(errors[0] ? QString::fromUtf8(errors) : QString::fromUtf8(curl_easy_strerror(result)));

    long status = 0;
    curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &status);
    if (!Secure && (status < 200 || status > 299)) {
      const QByteArray& statusLine = transfer.Reply.StatusLine();
      throw EError(statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(status) : QString::fromLatin1(statusLine));
    }
    return transfer.Reply.Text();
  }

private:
  CURL* FEasy;
  CURLM* FMulti;
  curl_slist* FHeaders = nullptr;
  TCancelToken* FCancel = nullptr;
  bool FAdded = false;
};

}  // namespace

void TCancelToken::Cancel()
{
  // The flag is set before the wake-up, so the woken loop finds it. Holding the lock during the
  // wake-up makes Detach wait, which keeps the handle alive until the call is over.
  FCancelled.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> guard(FLock);
  if (FMulti) curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

void TCancelToken::Attach(void* MultiHandle)
{
  std::lock_guard<std::mutex> guard(FLock);
  FMulti = MultiHandle;
}

void TCancelToken::Detach()
{
  std::lock_guard<std::mutex> guard(FLock);
  FMulti = nullptr;
}

QByteArray EncodeForm(const QStringList& Fields)
{
  QByteArray out;
  bool first = true;
  for (const QString& field : Fields) {
    if (!first) out += '&';
    first = false;
    // Later "=" signs belong to the value: "a=b=c d" becomes "a=b%3Dc+d".
    const qsizetype eq = field.indexOf(u'=');
    if (eq < 0) {
      EncodeInto(out, field);
    } else {
      EncodeInto(out, field.left(eq));
      out += '=';
      EncodeInto(out, field.mid(eq + 1));
    }
  }
  return out;
}

QString PostForm(const QString& Url, const QStringList& Fields, int TimeoutMs, const TPostOptions& Options)
{
  // Names under the reserved "invalid" domain never resolve: the request
  // fails at once, without asking any name server.
  QString host = QUrl(Url).host().toLower();
  // A fully qualified name may end in a dot; without it, "x.invalid." is caught as well.
  if (host.endsWith(u'.')) host.chop(1);
  if (host == QStringLiteral("invalid") || host.endsWith(QStringLiteral(".invalid")))
    throw EError(QStringLiteral("Could not resolve host: ") + host);
  InitCurlOnce();
  const bool secure = Url.toLower().startsWith(QStringLiteral("https://"));
  TRequest request;
  return request.Run(Url.toUtf8(), EncodeForm(Fields), secure, TimeoutMs, Options);
}

TFallbackResult PostWithFallback(const QString& Endpoint, const QStringList& Fields, int TimeoutMs,
                                 const TPostOptions& Options)
{
  TFallbackResult r;
  try {
    r.Reply = PostForm(QStringLiteral("https://") + Endpoint, Fields, TimeoutMs, Options);
    return r;
  } catch (const EError& e) {
    // A cancelled request lands here too; the plain attempt with the same token then fails at its
    // first check.
    r.SecureFailed = true;
    r.SecureError = e.Message();
  }
  r.PlainTried = true;
  try {
    r.Reply = PostForm(QStringLiteral("http://") + Endpoint, Fields, TimeoutMs, Options);
  } catch (const EError& e) {
    // Nothing is rethrown: the caller gets an empty Reply and both messages. Each attempt has its
    // own time limits, so with 3000 ms the two can take about 12 seconds together.
    r.PlainFailed = true;
    r.PlainError = e.Message();
  }
  return r;
}
