// Registry text and lines: decoding, the name part, time texts and the one-hour shifts.
#include "Registry.h"
#include "TextFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TimeFormats german;
    static const TimeFormats us(QStringLiteral("MM/dd/yyyy"), QStringLiteral("hh:mm:ss AP"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = TextFile::decode(bytes).lines;
    for (const QString& line : lines) {
        (void)Registry::namePart(line);
        for (const TimeFormats* f : {&german, &us}) {
            if (const auto later = Registry::lineOneHourLater(line, *f)) {
                // A line that shifts one hour later shifts back to a line that parses again.
                if (!Registry::lineOneHourEarlier(*later, *f))
                    __builtin_trap();
            }
            (void)f->parse(line);
        }
    }
    (void)TextFile::encode(lines, TextFile::Encoding::Ansi);
    return 0;
}
