/*
 * Collects the FTP protocol and the error list as ready-formatted text lines. A protocol line
 * opens with a tag built from the number of lines before it, and that tag ties an error entry to
 * the protocol line it is about. Appending refreshes the counter text, while removing lines also
 * raises the generation.
 */
#include "TransferLog.h"

#include "Clock.h"

TransferLog::TransferLog(const TimeFormats& formats, const Clock& clock) : m_formats(formats), m_clock(clock) {}

QString TransferLog::separatorLine()
{
    return QString(34, QLatin1Char('>')) + QString(34, QLatin1Char('<'));
}

QString TransferLog::clock() const
{
    const QTime now = m_clock.now().time();
    return m_formats.clockText(now.hour(), now.minute(), now.second());
}

QString TransferLog::freshTag() const
{
    return QLatin1Char('<') + QString::number(m_protocol.size()) + QLatin1String("> ");
}

void TransferLog::protocolChanged()
{
    m_counter = QLatin1Char('<') + QString::number(m_protocol.size()) + QLatin1Char('>');
}

// The tag is taken before the append: with 7 lines present the new line is tagged "<7> ", and the
// counter then shows "<8>". Callers hand the returned tag to addError.
QString TransferLog::add(const QString& message)
{
    const QString tag = freshTag();
    addWithTag(tag, message);
    return tag;
}

void TransferLog::addWithTag(const QString& tag, const QString& message)
{
    m_protocol.append(tag + clock() + message);
    protocolChanged();
}

void TransferLog::addSeparator()
{
    m_protocol.append(separatorLine());
    protocolChanged();
}

void TransferLog::addError(const QString& tag, const QString& reason)
{
    m_errors.append(clock() + QLatin1String("  Error in Line ") + tag + reason);
    ++m_errorsAdded;
}

void TransferLog::addNoErrors()
{
    m_errors.append(clock() + QLatin1String("   no errors found [OK]"));
}

void TransferLog::removePlaceholders()
{
    // One flag covers both lists, so a single call raises the generation by one at most.
    bool removed = false;
    if (!m_protocol.isEmpty() && m_protocol.first() == QLatin1String("RichEdit1")) {
        m_protocol.removeFirst();
        removed = true;
        protocolChanged();
    }
    if (!m_errors.isEmpty() && m_errors.first() == QLatin1String("RichEdit2")) {
        m_errors.removeFirst();
        removed = true;
    }
    if (removed)
        ++m_generation;
}

// The counter is set directly because protocolChanged would make it "<0>". The total of errors
// ever added is left as it is, since operations measure their own failures against it.
void TransferLog::clear()
{
    m_protocol.clear();
    m_errors.clear();
    ++m_generation;
    m_counter = QStringLiteral("<0000>");
}

QByteArray TransferLog::protocolText() const
{
    QByteArray out;
    for (const QString& line : m_protocol) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}
