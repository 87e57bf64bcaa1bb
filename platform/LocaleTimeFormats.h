#pragma once

#include "TimeText.h"

// The short date and long time formats of the user's LC_TIME; the German forms under the C and
// POSIX locales. A two-digit year is widened to four digits.
TimeFormats localeTimeFormats();
// An strftime pattern in Qt's pattern letters ("%d.%m.%Y" -> "dd.MM.yyyy").
QString qtPatternFromStrftime(const QByteArray& pattern);
