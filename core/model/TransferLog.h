#pragma once

#include "TimeText.h"

#include <QString>
#include <QStringList>

class Clock;

// The FTP protocol and the error list of the FTP log window, with their line formats.
class TransferLog
{
public:
    TransferLog(const TimeFormats& formats, const Clock& clock);

    static QString separatorLine();

    const QStringList& protocol() const { return m_protocol; }
    const QStringList& errors() const { return m_errors; }
    // Bumped whenever lines are removed, so a view knows to show the texts anew.
    quint64 generation() const { return m_generation; }
    // "<n>" after every change of the protocol; "<0000>" right after clearing.
    QString counterText() const { return m_counter; }

    // "<n> " with n the number of protocol lines now.
    QString freshTag() const;
    // Tag, clock text and message; returns the tag used.
    QString add(const QString& message);
    void addWithTag(const QString& tag, const QString& message);
    void addSeparator();
    void addError(const QString& tag, const QString& reason);
    // Every error entry ever added, also those that "Löschen" took out of the list since: an
    // operation counts its own failures by it.
    quint64 errorsAdded() const { return m_errorsAdded; }
    void addNoErrors();

    // The first lines "RichEdit1" and "RichEdit2" go at the first showing of the window.
    void removePlaceholders();
    void clear();

    // The protocol as the save of the log window writes it: one line per text line.
    QByteArray protocolText() const;

private:
    QString clock() const;
    void protocolChanged();

    const TimeFormats& m_formats;
    const Clock& m_clock;
    QStringList m_protocol{QStringLiteral("RichEdit1")};
    QStringList m_errors{QStringLiteral("RichEdit2")};
    quint64 m_generation = 0;
    quint64 m_errorsAdded = 0;
    QString m_counter = QStringLiteral("<0000>");
};
