#pragma once
// Where requests to the vendor's web service go.

#include "web/formpost.h"

#include <QString>

// Host (and any path prefix in front of "/php/") of the vendor's web service,
// fixed when the program is built.
extern const QString VendorHost;

inline const QString CheckPath = QStringLiteral("/php/check2.php");
inline const QString FeedbackPath = QStringLiteral("/php/feedback.php");

// The service a request goes to and how it is made. The program always uses
// VendorHost and the system's certificate store.
struct TServiceTarget {
  QString Host = VendorHost;
  TPostOptions Post;
};
