/*
 * Converts naive local times to seconds and back, and to text and back by the user's format
 * patterns. The constructor compiles each pattern once into a list of tokens; writing and reading
 * both walk these lists, so no pattern is examined again per text. Date and time have separate
 * lists, because the time is left out at midnight. Reading only collects numbers, and their ranges
 * are checked at the end, when all fields are known.
 */
#include "TimeText.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day is the last day of its year.
    y -= m <= 2;
    // Integer division rounds toward zero, so a negative year is moved down first: -1 must fall
    // into era -1, not 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 0, counted from 1 March: 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31.
    // The -3 wraps around as an unsigned number, and the sum wraps back to the right month.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

void civilFromDays(qint64 z, int& y, int& m, int& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before the division by 365, or the last day of a leap year would
    // slip into the next year: day 1460 gives (1460 - 1) / 365 = 3, where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 yy = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 9 is December and 10 is January; for January and February the
    // year then goes up by one again.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// The month must be 1 to 12, as it indexes the table unchecked.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

void appendNumber(QString& out, int value, int width)
{
    char buffer[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        // The digits come out last one first, so they are buffered and copied backwards once the
        // zeros are in front.
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = n; i < width; ++i)
        out += QLatin1Char('0');
    while (n)
        out += QLatin1Char(buffer[--n]);
}

// Takes up to maxDigits digits from the front of the text and moves it past them; without a digit
// it fails and the text stays where it was. Fewer digits will do, so "5" and "05" both read as 5
// whatever the pattern's width. isDigit() also accepts digits of other scripts, for which the
// subtraction of '0' would give wrong values, hence the limit to ASCII.
bool readNumber(QStringView& in, int maxDigits, int& value)
{
    int n = 0;
    value = 0;
    while (n < maxDigits && n < in.size() && in[n].isDigit() && in[n].unicode() < 128) {
        value = value * 10 + (in[n].unicode() - '0');
        ++n;
    }
    in = in.mid(n);
    return n > 0;
}

} // namespace

qint64 LocalDateTime::toSeconds() const
{
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
           + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::fromSeconds(qint64 seconds)
{
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    // Times before 1970 must round down to the day: -1 gives day 0 and rest -1, corrected to day
    // -1 and rest 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalDateTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

TimeFormats::TimeFormats(const QString& shortDate, const QString& longTime)
    : m_dateText(shortDate), m_timeText(longTime), m_date(compile(shortDate)),
      m_time(compile(longTime))
{
}

// Makes one token of each run of a pattern letter and merges neighbouring literal characters into
// one. "dd.MM.yyyy" becomes Day, ".", Month, "." and Year4.
std::vector<TimeFormats::Token> TimeFormats::compile(const QString& format)
{
    std::vector<Token> tokens;
    auto literal = [&tokens](QChar c) {
        if (tokens.empty() || tokens.back().field != Field::Literal)
            tokens.push_back({Field::Literal, 0, {}});
        tokens.back().literal += c;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const int width = run >= 2 ? 2 : 0;
        // Pattern letters between quotes are plain text. Without a closing quote the rest of the
        // format is literal, and i then lies past the end, which stops the loop.
        if (c == QLatin1Char('\'')) {
            qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                end = format.size();
            for (qsizetype k = i + 1; k < end; ++k)
                literal(format[k]);
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('d') && run <= 2)
            tokens.push_back({Field::Day, width, {}});
        else if (c == QLatin1Char('M') && run <= 2)
            tokens.push_back({Field::Month, width, {}});
        else if (c == QLatin1Char('y'))
            tokens.push_back({run >= 3 ? Field::Year4 : Field::Year2, run >= 3 ? 4 : 2, {}});
        else if (c == QLatin1Char('H'))
            tokens.push_back({Field::Hour24, width, {}});
        else if (c == QLatin1Char('h'))
            tokens.push_back({Field::Hour12, width, {}});
        else if (c == QLatin1Char('m'))
            tokens.push_back({Field::Minute, width, {}});
        else if (c == QLatin1Char('s'))
            tokens.push_back({Field::Second, width, {}});
        else if (c == QLatin1Char('A') || c == QLatin1Char('a'))
            tokens.push_back({Field::AmPm, 0, QString(c)});
        else if (c == QLatin1Char('P') || c == QLatin1Char('p'))
            ; // the P of "AP"
        else {
            for (qsizetype k = 0; k < run; ++k)
                literal(c);
        }
        i += run;
    }
    return tokens;
}

void TimeFormats::append(QString& out, const std::vector<Token>& tokens, const LocalDateTime& t)
{
    for (const Token& token : tokens) {
        switch (token.field) {
        case Field::Literal: out += token.literal; break;
        case Field::Day: appendNumber(out, t.day, token.width); break;
        case Field::Month:
        case Field::MonthName: appendNumber(out, t.month, token.width); break;
        case Field::Year2: appendNumber(out, t.year % 100, 2); break;
        case Field::Year4: appendNumber(out, t.year, 4); break;
        case Field::Hour24: appendNumber(out, t.hour, token.width); break;
        // Both hour 0 and hour 12 are shown as 12, and 15 as 3.
        case Field::Hour12: appendNumber(out, t.hour % 12 == 0 ? 12 : t.hour % 12, token.width); break;
        case Field::Minute: appendNumber(out, t.minute, token.width); break;
        case Field::Second: appendNumber(out, t.second, token.width); break;
        case Field::AmPm:
            out += t.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            // Only the two characters just added are lowered, since the string may hold earlier
            // text.
            if (token.literal == QLatin1String("a"))
                out.replace(out.size() - 2, 2, out.right(2).toLower());
            break;
        }
    }
}

// Consumes the text token by token and leaves what follows to the caller. After a failure both the
// text and t may be partly changed, so t must then be dropped. The numbers are not checked against
// their ranges; parse() does that.
bool TimeFormats::read(QStringView& in, const std::vector<Token>& tokens, LocalDateTime& t)
{
    bool pm = false, hasAmPm = false;
    for (const Token& token : tokens) {
        int v = 0;
        switch (token.field) {
        case Field::Literal:
            // Registries compare time texts without regard to letter case, literals included.
            if (!in.startsWith(token.literal) && !in.startsWith(token.literal, Qt::CaseInsensitive))
                return false;
            in = in.mid(token.literal.size());
            break;
        case Field::Day:
            if (!readNumber(in, 2, t.day))
                return false;
            break;
        case Field::Month:
        case Field::MonthName:
            if (!readNumber(in, 2, t.month))
                return false;
            break;
        case Field::Year2:
            if (!readNumber(in, 2, v))
                return false;
            // Two digits stand for 2000 to 2099.
            t.year = 2000 + v;
            break;
        case Field::Year4:
            if (!readNumber(in, 4, t.year))
                return false;
            break;
        case Field::Hour24:
        case Field::Hour12:
            if (!readNumber(in, 2, t.hour))
                return false;
            break;
        case Field::Minute:
            if (!readNumber(in, 2, t.minute))
                return false;
            break;
        case Field::Second:
            if (!readNumber(in, 2, t.second))
                return false;
            break;
        case Field::AmPm:
            if (in.size() < 2)
                return false;
            hasAmPm = true;
            pm = in.left(2).compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
            in = in.mid(2);
            break;
        }
    }
    // Done after the loop because the pattern may put the mark before the hour. 12 AM becomes 0,
    // 12 PM stays 12 and 3 PM becomes 15.
    if (hasAmPm)
        t.hour = t.hour % 12 + (pm ? 12 : 0);
    return true;
}

QString TimeFormats::timeText(const LocalDateTime& t) const
{
    QString out;
    // Room for "dd.MM.yyyy HH:mm:ss", which takes 19 characters, without growing.
    out.reserve(20);
    appendTimeText(out, t);
    return out;
}

void TimeFormats::appendTimeText(QString& out, const LocalDateTime& t) const
{
    append(out, m_date, t);
    if (!t.isMidnight()) {
        out += QLatin1Char(' ');
        append(out, m_time, t);
    }
}

// Writes the time at midnight too, where timeText() leaves it out; the date in t keeps its
// defaults and is not used.
QString TimeFormats::clockText(int hour, int minute, int second) const
{
    QString out;
    LocalDateTime t;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    append(out, m_time, t);
    return out;
}

std::optional<LocalDateTime> TimeFormats::parse(QStringView text) const
{
    while (!text.isEmpty() && text.front() == QLatin1Char(' '))
        text = text.mid(1);
    // A field the pattern does not contain keeps its default, so a pattern without a year gives
    // 1980.
    LocalDateTime t;
    t.hour = t.minute = t.second = 0;
    if (!read(text, m_date, t))
        return std::nullopt;
    if (!text.isEmpty()) {
        if (text.front() != QLatin1Char(' '))
            return std::nullopt;
        while (!text.isEmpty() && text.front() == QLatin1Char(' '))
            text = text.mid(1);
        // The time must use up the whole text; anything behind it makes the text invalid.
        if (!read(text, m_time, t) || !text.isEmpty())
            return std::nullopt;
    }
    // The month is tested first, because daysInMonth() may only be called with a valid one. Hours,
    // minutes and seconds need no lower limit, as readNumber() gives no negative values.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month)
        || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}
