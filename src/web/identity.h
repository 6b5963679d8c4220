#pragma once
// Identity values that requests to the vendor's web service carry.

#include <QLocale>
#include <QString>

// "<ISO 639 language>-<ISO 3166 country>" of the user's locale at program
// start, "xx" when the locale has no language or country (the C locale).
QString LocaleTag();
QString LocaleTagOf(const QLocale& Locale);

// The application-specific machine id, from the machine id file the check
// names (/etc/machine-id): HMAC-SHA256 keyed with the 16 bytes
// of the machine id over our fixed application UUID, the first 16 bytes with
// the UUID version 4 and variant bits set, as a lower-case UUID text. The raw
// machine id itself is never sent. Empty when the file is missing or empty;
// throws EError when it holds something other than 32 hexadecimal digits.
QString MachineIdFrom(const QString& MachineIdFile);

// The distribution's name and the kernel version:
// "<pretty name> (Version <major>.<minor>, Build <patch>, 64-bit Edition)".
QString OsDescription();
QString OsDescriptionOf(const QString& PrettyName, const QString& KernelVersion, const QString& Architecture);
