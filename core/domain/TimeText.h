#pragma once

#include <QString>

#include <optional>
#include <vector>

// A local date-time without time zone, as the registries write it.
struct LocalDateTime
{
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;

    bool isMidnight() const { return hour == 0 && minute == 0 && second == 0; }
    // Seconds since 1970-01-01 00:00 on the same naive clock, and back.
    qint64 toSeconds() const;
    static LocalDateTime fromSeconds(qint64 seconds);
    bool operator==(const LocalDateTime&) const = default;
};

// The short date and long time formats of the user's regional settings, in Qt's pattern
// letters (dd.MM.yyyy, HH:mm:ss). Formatting and parsing are done here, not by QDateTime: the
// change search forms several hundred thousand of these texts.
class TimeFormats
{
public:
    TimeFormats(const QString& shortDate = QStringLiteral("dd.MM.yyyy"),
                const QString& longTime = QStringLiteral("HH:mm:ss"));

    static TimeFormats german() { return {}; }

    QString dateFormat() const { return m_dateText; }
    QString timeFormat() const { return m_timeText; }

    // The TimeText: date, and unless it is exactly midnight, a blank and the time.
    QString timeText(const LocalDateTime& t) const;
    void appendTimeText(QString& out, const LocalDateTime& t) const;
    // The clock text of the transfer log.
    QString clockText(int hour, int minute, int second) const;
    // Reads a TimeText back; leading blanks are skipped, a date alone is midnight, letter case
    // does not count.
    std::optional<LocalDateTime> parse(QStringView text) const;

private:
    enum class Field { Literal, Day, Month, MonthName, Year2, Year4, Hour24, Hour12, Minute, Second, AmPm };
    struct Token
    {
        Field field;
        int width; // minimum digits; 0 for "no leading zero"
        QString literal;
    };
    static std::vector<Token> compile(const QString& format);
    static void append(QString& out, const std::vector<Token>& tokens, const LocalDateTime& t);
    static bool read(QStringView& in, const std::vector<Token>& tokens, LocalDateTime& t);

    QString m_dateText, m_timeText;
    std::vector<Token> m_date, m_time;
};
