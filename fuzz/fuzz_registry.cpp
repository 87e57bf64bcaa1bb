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
                // A shift keeps the name, the marker and the blank after it.
                const qsizetype marker = Registry::timeMarkerIndex(line);
                if (marker < 0 || !later->startsWith(line.left(marker + 7)))
                    __builtin_trap();
            }
            (void)Registry::lineOneHourEarlier(line, *f);
            (void)f->parse(line);
        }
    }
    (void)TextFile::encode(lines, TextFile::Encoding::Ansi);
    return 0;
}
