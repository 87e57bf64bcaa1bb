#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text form of the files the program writes: lines in Windows-1252 with CR LF after every
// line; reading honours a UTF-8 or UTF-16 byte-order mark.
namespace TextFile {

enum class Encoding { Ansi, Utf8Bom, Utf16LE, Utf16BE };

struct Content
{
    QStringList lines;
    Encoding encoding = Encoding::Ansi;
    // The text ends with a line break (a file cut short inside a line does not).
    bool endsWithLineBreak = false;
};

// Splits at CR LF, lone CR and lone LF; a break at the very end starts no further line.
QStringList splitLines(QStringView text);
Content decode(const QByteArray& bytes);
QByteArray encode(const QStringList& lines, Encoding encoding = Encoding::Ansi);

// Windows-1252 with best-fit: a character the code page lacks becomes its base letter
// ("ā" -> "a"), else "?".
QByteArray toAnsi(QStringView text);
QString fromAnsi(QByteArrayView bytes);

} // namespace TextFile
