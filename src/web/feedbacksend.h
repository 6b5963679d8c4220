#pragma once
// The feedback request: the text, the e-mail check, the fields and the reply rule.

#include "web/service.h"

#include <QString>
#include <QStringList>

enum class TFeedbackChoice { None, Like, Dislike };

// "I like it!" or "I dislike it!" and one CR before the message, or the message alone.
QString FeedbackText(TFeedbackChoice Choice, const QString& Message);

// Whether Address matches ^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$
// (PCRE2, case-sensitive, an empty match not accepted).
bool IsValidEmail(const QString& Address);

// cmd, appname, version, feedback and, only when Email is not empty, email.
QStringList FeedbackFields(const QString& AppTitle, const QString& AppVersion, const QString& Feedback,
                           const QString& Email);

// A reply is success when, trimmed of blanks and control characters, it is exactly "OK".
bool IsFeedbackAccepted(const QString& Reply);

// How long each of the two attempts of a feedback send may wait.
inline constexpr int FeedbackTimeoutMs = 3000;

// Sends the fields to the feedback endpoint (secure, then plain); the reply,
// or the empty text when both attempts failed.
QString SendFeedback(const QStringList& Fields, const TServiceTarget& Target = {},
                     int TimeoutMs = FeedbackTimeoutMs);
