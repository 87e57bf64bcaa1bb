#include "LocaleTimeFormats.h"

#include <clocale>
#include <langinfo.h>

QString qtPatternFromStrftime(const QByteArray& pattern)
{
    QString out;
    auto literal = [&out](QChar c) {
        if (c.isLetter() || c == QLatin1Char('\''))
            out += QLatin1Char('\'') + QString(c) + QLatin1Char('\'');
        else
            out += c;
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            literal(QLatin1Char(c));
            continue;
        }
        char conversion = pattern[++i];
        if ((conversion == 'E' || conversion == 'O' || conversion == '-' || conversion == '_') && i + 1 < pattern.size())
            conversion = pattern[++i];
        switch (conversion) {
        case 'd': out += QStringLiteral("dd"); break;
        case 'e': out += QStringLiteral("d"); break;
        case 'm': out += QStringLiteral("MM"); break;
        case 'y':
        case 'Y': out += QStringLiteral("yyyy"); break;
        case 'H': out += QStringLiteral("HH"); break;
        case 'k': out += QStringLiteral("H"); break;
        case 'I': out += QStringLiteral("hh"); break;
        case 'l': out += QStringLiteral("h"); break;
        case 'M': out += QStringLiteral("mm"); break;
        case 'S': out += QStringLiteral("ss"); break;
        case 'p': out += QStringLiteral("AP"); break;
        case 'D': out += QStringLiteral("MM/dd/yyyy"); break;
        case 'F': out += QStringLiteral("yyyy-MM-dd"); break;
        case 'T': out += QStringLiteral("HH:mm:ss"); break;
        case 'R': out += QStringLiteral("HH:mm"); break;
        case 'r': out += QStringLiteral("hh:mm:ss AP"); break;
        case '%': out += QLatin1Char('%'); break;
        default: break; // names of days and months are not part of these texts
        }
    }
    return out;
}

TimeFormats localeTimeFormats()
{
    const char* name = std::setlocale(LC_TIME, "");
    const QByteArray locale = name ? QByteArray(name) : QByteArray("C");
    if (locale == "C" || locale == "POSIX" || locale.startsWith("C.") || locale.startsWith("POSIX."))
        return TimeFormats::german();
    const QString date = qtPatternFromStrftime(nl_langinfo(D_FMT));
    const QString time = qtPatternFromStrftime(nl_langinfo(T_FMT));
    if (date.isEmpty() || time.isEmpty())
        return TimeFormats::german();
    return TimeFormats(date, time);
}
