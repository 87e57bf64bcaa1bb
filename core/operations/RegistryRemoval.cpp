#include "RegistryRemoval.h"

#include "FileSystem.h"
#include "OperationContext.h"
#include "Registry.h"
#include "RegistryPass.h"

RegistryRemoval::RegistryRemoval(OperationContext& context) : m_context(context) {}

bool RegistryRemoval::run()
{
    OperationContext& c = m_context;
    if (c.ask(QStringLiteral("Reg-Dateien entfernen?"),
              QStringLiteral("Sind Sie sicher, dass Sie die Reg-Dateien entfernen wollen?"),
              Message::Icon::Question, Message::Yes | Message::No, Message::No)
        != Message::Yes)
        return false;
    RegistryPass pass(c);
    const std::optional<Structure> listed = pass.begin(QStringLiteral(" Lösche Reg-Daten "),
                                                       QStringLiteral("Reg-Dateien werden gelöscht, bitte warten..."));
    if (!listed)
        return true;
    pass.unprotect(listed->folders, true);
    QStringList kept;
    for (const QString& d : listed->folders) {
        c.pump();
        const QString path = Registry::registryPath(d, c.fs().separator());
        // One that is gone already is removed.
        if (const Status removed = c.fs().removeFile(path); !removed && c.fs().isFile(path))
            kept.append(QStringLiteral("Reg-Datei nicht entfernt: %1 (%2)").arg(path, removed.error));
        ++c.model.progressPosition;
    }
    c.endPhase();
    for (const QString& line : std::as_const(kept))
        c.memo(line);
    c.status(kept.isEmpty() ? QStringLiteral("Reg-Dateien wurden entfernt, Webkiste ist deaktiviert!")
                            : QStringLiteral("Nicht alle Reg-Dateien konnten entfernt werden!"));
    c.setLocked(false);
    return true;
}
