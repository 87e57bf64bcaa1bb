#include "LocaleTimeFormats.h"

#include "TextFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace {

// Times whose every field differs from what a text without that field reads back as, at and
// near midnight and noon, and two that differ only in the month.
const LocalDateTime kSamples[] = {
    {2016, 11, 30, 23, 59, 58}, {2016, 12, 30, 23, 59, 58}, {2016, 4, 1, 9, 5, 2},
    {2016, 12, 1, 12, 0, 0},    {2017, 1, 12, 0, 0, 2},     {1980, 2, 29, 11, 59, 58},
    {2107, 12, 31, 0, 0, 0},
};

// Whether every time text of these formats, once stored in a registry, reads back as the
// time it was written for.
bool readsBack(const TimeFormats& formats)
{
    return std::all_of(std::begin(kSamples), std::end(kSamples), [&formats](const LocalDateTime& t) {
        const QString stored = TextFile::fromAnsi(TextFile::toAnsi(formats.timeText(t)));
        return formats.parse(stored) == t;
    });
}

std::optional<QString> decoded(const QByteArray& bytes, const QByteArray& codeset)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(codeset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> converted(const QByteArray& pattern, const QByteArray& codeset)
{
    const std::optional<QString> text = decoded(pattern, codeset);
    return text ? qtPatternFromStrftime(*text) : std::nullopt;
}

// The codeset LC_TIME's texts come in: that of the locale LC_TIME names, whatever LC_CTYPE says.
QByteArray codesetOf(const char* localeName)
{
    const locale_t locale = newlocale(LC_CTYPE_MASK, localeName, locale_t(nullptr));
    if (!locale)
        return QByteArray(nl_langinfo(CODESET));
    const QByteArray codeset(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return codeset;
}

} // namespace

std::optional<QString> qtPatternFromStrftime(QStringView pattern)
{
    QString out;
    bool quoting = false;
    auto endQuote = [&out, &quoting] {
        if (quoting)
            out += QLatin1Char('\'');
        quoting = false;
    };
    auto numeric = [&out](QLatin1Char letter, bool padded) {
        out += letter;
        if (padded)
            out += letter;
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            // A quote cannot be written inside Qt's patterns; a line break would split the registry line.
            if (c == QLatin1Char('\'') || c.category() == QChar::Other_Control)
                return std::nullopt;
            if (c.isLetter() && !quoting) {
                out += QLatin1Char('\'');
                quoting = true;
            } else if (!c.isLetter()) {
                endQuote();
            }
            out += c;
            continue;
        }
        endQuote();
        // glibc's flags and field width; padding with blanks is written without padding.
        std::optional<bool> padding;
        for (++i; i < pattern.size() && QStringView(u"-_0^#").contains(pattern[i]); ++i) {
            if (pattern[i] == QLatin1Char('0'))
                padding = true;
            else if (pattern[i] == QLatin1Char('-') || pattern[i] == QLatin1Char('_'))
                padding = false;
        }
        while (i < pattern.size() && pattern[i].isDigit())
            ++i;
        // Alternative digits: the texts always use 0 to 9.
        if (i < pattern.size() && pattern[i] == QLatin1Char('O'))
            ++i;
        if (i >= pattern.size())
            return std::nullopt;
        switch (pattern[i].unicode()) {
        case 'd': numeric(QLatin1Char('d'), padding.value_or(true)); break;
        case 'e': numeric(QLatin1Char('d'), padding.value_or(false)); break;
        case 'm': numeric(QLatin1Char('M'), padding.value_or(true)); break;
        case 'y':
        case 'Y': out += QStringLiteral("yyyy"); break;
        case 'H': numeric(QLatin1Char('H'), padding.value_or(true)); break;
        case 'k': numeric(QLatin1Char('H'), padding.value_or(false)); break;
        case 'I': numeric(QLatin1Char('h'), padding.value_or(true)); break;
        case 'l': numeric(QLatin1Char('h'), padding.value_or(false)); break;
        case 'M': numeric(QLatin1Char('m'), padding.value_or(true)); break;
        case 'S': numeric(QLatin1Char('s'), padding.value_or(true)); break;
        case 'p': out += QStringLiteral("AP"); break;
        case 'P': out += QStringLiteral("ap"); break;
        case 'D': out += QStringLiteral("MM/dd/yyyy"); break;
        case 'F': out += QStringLiteral("yyyy-MM-dd"); break;
        case 'T': out += QStringLiteral("HH:mm:ss"); break;
        case 'R': out += QStringLiteral("HH:mm"); break;
        case 'r': out += QStringLiteral("hh:mm:ss AP"); break;
        case '%': out += QLatin1Char('%'); break;
        default: return std::nullopt; // names of days and months, zones, eras (%E...), week numbers
        }
    }
    endQuote();
    return out;
}

TimeFormats timeFormatsFromStrftime(const QByteArray& date, const QByteArray& time, const QByteArray& codeset)
{
    // The time text is the date, a blank and the time, each read on its own: a part that
    // reads back keeps the user's form beside a German other part.
    const TimeFormats german = TimeFormats::german();
    QString datePattern = german.dateFormat();
    QString timePattern = german.timeFormat();
    if (const auto pattern = converted(date, codeset); pattern && readsBack(TimeFormats(*pattern, timePattern)))
        datePattern = *pattern;
    if (const auto pattern = converted(time, codeset); pattern && readsBack(TimeFormats(german.dateFormat(), *pattern)))
        timePattern = *pattern;
    const TimeFormats formats(datePattern, timePattern);
    return readsBack(formats) ? formats : german;
}

TimeFormats localeTimeFormats()
{
    const char* name = std::setlocale(LC_TIME, "");
    const QByteArray locale = name ? QByteArray(name) : QByteArray("C");
    if (locale == "C" || locale == "POSIX" || locale.startsWith("C.") || locale.startsWith("POSIX."))
        return TimeFormats::german();
    return timeFormatsFromStrftime(nl_langinfo(D_FMT), nl_langinfo(T_FMT), codesetOf(locale.constData()));
}
