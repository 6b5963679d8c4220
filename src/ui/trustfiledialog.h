#pragma once
// The file dialog that chooses the trust file for signatures.

#include <QString>

class QWidget;

// The certificate file the user chose, starting at Current; empty when the
// dialog was cancelled.
QString AskTrustFile(QWidget* Parent, const QString& Current);
