/*
 * Turns the user's choice, message and address into form fields, posts them and judges the reply.
 * The dialog calls the text, address and field helpers first, then SendFeedback on a worker
 * thread, and last IsFeedbackAccepted on what came back.
 */
#include "web/feedbacksend.h"

#include "common/text.h"

// Must stand before the include: it selects PCRE2's 16-bit functions, which take QString's UTF-16
// data without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

const char16_t EmailPattern[] = u"^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";

// The compiled pattern, shared read-only by every caller.
class TEmailPattern {
public:
  TEmailPattern()
  {
    int error = 0;
    PCRE2_SIZE offset = 0;
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(EmailPattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
                          nullptr);
  }
  ~TEmailPattern() { pcre2_code_free(FCode); }
  TEmailPattern(const TEmailPattern&) = delete;
  TEmailPattern& operator=(const TEmailPattern&) = delete;

  bool Matches(const QString& S) const
  {
    // If the pattern did not compile, no address is accepted.
    if (!FCode) return false;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(FCode, nullptr);
    if (!data) return false;
    const int rc = pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(S.utf16()), static_cast<PCRE2_SIZE>(S.size()), 0,
                               PCRE2_NOTEMPTY, data, nullptr);
    pcre2_match_data_free(data);
    return rc > 0;
  }

private:
  pcre2_code* FCode = nullptr;
};

}  // namespace

QString FeedbackText(TFeedbackChoice Choice, const QString& Message)
{
  switch (Choice) {
    case TFeedbackChoice::Like: return QStringLiteral("I like it!\r") + Message;
    case TFeedbackChoice::Dislike: return QStringLiteral("I dislike it!\r") + Message;
    case TFeedbackChoice::None: break;
  }
  return Message;
}

bool IsValidEmail(const QString& Address)
{
  // Compiled on the first call; C++ makes this initialization thread-safe.
  static const TEmailPattern pattern;
  return pattern.Matches(Address);
}

QStringList FeedbackFields(const QString& AppTitle, const QString& AppVersion, const QString& Feedback,
                           const QString& Email)
{
  QStringList fields{
      QStringLiteral("cmd=feedback"),
      QStringLiteral("appname=") + AppTitle,
      QStringLiteral("version=") + AppVersion,
      QStringLiteral("feedback=") + Feedback,
  };
  if (!Email.isEmpty()) fields << QStringLiteral("email=") + Email;
  return fields;
}

bool IsFeedbackAccepted(const QString& Reply)
{
  return TrimBlanksAndControls(Reply) == QStringLiteral("OK");
}

QString SendFeedback(const QStringList& Fields, const TServiceTarget& Target, int TimeoutMs)
{
  // Only the reply is passed on; the error texts of the attempts are dropped, and an empty reply
  // counts as not accepted.
  return PostWithFallback(Target.Host + FeedbackPath, Fields, TimeoutMs, Target.Post).Reply;
}
