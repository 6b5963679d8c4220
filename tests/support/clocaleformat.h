#pragma once
// The format settings of the C locale, for tests and benchmarks that hand a
// unit the locale it writes numbers and dates with and need no other.

#include "common/formatsettings.h"

inline const TFormatSettings CLocaleFormat = TFormatSettings::FromLocale(QLocale::c());
