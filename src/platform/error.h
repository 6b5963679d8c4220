#pragma once
// Errors are exceptions carrying the program's own message text.

#include <QString>

#include <exception>

class EError : public std::exception {
public:
  explicit EError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
  const QString& Message() const noexcept { return FMessage; }
  // Name of the error's class, as shown by the reports that name it.
  virtual QString ClassName() const { return QStringLiteral("Exception"); }
  const char* what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// A text that does not convert to the value asked for (a date text, a number).
class EConvertError : public EError {
public:
  using EError::EError;
  QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

// An invalid wildcard mask.
class EMaskException : public EError {
public:
  using EError::EError;
  QString ClassName() const override { return QStringLiteral("EMaskException"); }
};

// A failed system call; the message carries the system's text for the error code.
class EOSError : public EError {
public:
  EOSError(int code, QString message) : EError(std::move(message)), FCode(code) {}
  int ErrorCode() const noexcept { return FCode; }
  QString ClassName() const override { return QStringLiteral("EOSError"); }

private:
  int FCode;
};
