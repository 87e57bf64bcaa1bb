/*
 * Converts between the bytes of a file and its lines of text. Reading picks the encoding by the
 * byte-order mark, falls back to Windows-1252 and splits the decoded text at its line breaks;
 * writing joins the lines again and encodes them in one go. One table for the bytes 0x80 to 0x9F
 * serves both directions of the Windows-1252 conversion.
 */
#include "TextFile.h"

#include <QStringDecoder>

#include <array>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined bytes, read as C1 controls.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the Windows-1252 byte of a character, 0x80 for U+20AC for example, or 0 if the table has
// none. The NUL character gives 0 as well, so toAnsi() deals with everything below 0x80 before it
// asks here.
char ansiByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[static_cast<size_t>(i)] == c)
            return static_cast<char>(0x80 + i);
    return 0;
}

} // namespace

namespace TextFile {

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start).toString());
            // The LF is skipped along with its CR, or "a\r\nb" would gain an empty line in the
            // middle.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

QString fromAnsi(QByteArrayView bytes)
{
    // The text may start uninitialized because each byte gives exactly one character and the loop
    // fills every position.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char16_t c = b;
        // A 0 in the table leaves the byte as it is, so 0x81 becomes U+0081.
        if (b >= 0x80 && b < 0xA0 && kHighControls[b - 0x80])
            c = kHighControls[b - 0x80];
        out[i] = QChar(c);
    }
    return text;
}

QByteArray toAnsi(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (char b = ansiByte(c)) {
            out += b;
            continue;
        }
        // A surrogate pair is one character and gets one substitute.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        // The compatibility decomposition puts the base letter first and its accents behind it, so
        // the first character is the one to try. A character that does not decompose comes back
        // unchanged and ends as "?"; so does a surrogate pair, of which c still holds the high
        // half.
        const QString base = QString(QChar(c)).normalized(QString::NormalizationForm_KD);
        char fit = 0;
        if (!base.isEmpty() && base != QString(QChar(c)))
            fit = ansiByte(base[0].unicode());
        out += fit ? fit : '?';
    }
    return out;
}

Content decode(const QByteArray& bytes)
{
    Content content;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        content.encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        content.encoding = Encoding::Utf16LE;
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        text = decoder(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        content.encoding = Encoding::Utf16BE;
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        text = decoder(bytes.mid(2));
    } else {
        // Without a mark the bytes count as Windows-1252 and the encoding keeps its default;
        // unmarked UTF-8 is not looked for.
        text = fromAnsi(bytes);
    }
    content.lines = splitLines(text);
    // splitLines() gives the same lines for "a" and "a\r\n"; this flag keeps the difference.
    content.endsWithLineBreak = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
    return content;
}

QByteArray encode(const QStringList& lines, Encoding encoding)
{
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    switch (encoding) {
    case Encoding::Ansi: return toAnsi(text);
    case Encoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16LE: {
        // The encoder writes no byte-order mark by default, so the mark is put in front by hand.
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(encoder(text));
    }
    case Encoding::Utf16BE: {
        QStringEncoder encoder(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(encoder(text));
    }
    }
    return {};
}

} // namespace TextFile
