#pragma once

#include "TimeText.h"

#include <QByteArray>

#include <optional>

// The short date and long time formats of the user's LC_TIME; the German forms under the C and
// POSIX locales. A two-digit year is widened to four digits.
TimeFormats localeTimeFormats();

// The formats for the LC_TIME patterns D_FMT and T_FMT as nl_langinfo gives them, bytes in the
// locale's codeset. A part whose time texts would not read back exactly, field for field, after
// a trip through a Windows-1252 registry (names of days or months, time zones, a missing field,
// characters the registry cannot hold) takes the German form instead.
TimeFormats timeFormatsFromStrftime(const QByteArray& date, const QByteArray& time,
                                    const QByteArray& codeset = QByteArrayLiteral("UTF-8"));

// An strftime pattern in Qt's pattern letters ("%d.%m.%Y" -> "dd.MM.yyyy"); nothing for a
// pattern that needs names, a time zone, an era or a conversion without a numeric form.
std::optional<QString> qtPatternFromStrftime(QStringView pattern);
