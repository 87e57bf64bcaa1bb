// The project file reader: any bytes as server.ifo.
#include "FuzzSupport.h"
#include "ProjectFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFileSystem fs;
    PlainProtection protection;
    fs.files.insert(QStringLiteral("/start/server.ifo"),
                    QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    ProjectFile file(fs, protection, QStringLiteral("/start"));
    (void)file.load();
    // The count must stay within 1 to 10 whatever the bytes were, even if loading failed; a trap
    // makes the fuzzer report the input.
    const int count = file.count();
    if (count < 1 || count > 10)
        __builtin_trap();
    // Slots -1 to 11 reach past both ends of that range.
    for (int slot = -1; slot < 12; ++slot)
        (void)file.record(slot);
    (void)file.projectNames();
    file.setLine(123, QStringLiteral("false"));
    (void)file.save();
    return 0;
}
