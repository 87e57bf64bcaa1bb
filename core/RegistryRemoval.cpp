/*
 * Deletes the registry file of each folder that RegistryPass lists, once the user has confirmed;
 * No is the preset answer. The pass supplies the folders and lifts their protection, and the loop
 * then removes file by file while pumping events and moving the progress.
 */
#include "RegistryRemoval.h"

#include "FileSystem.h"
#include "OperationContext.h"
#include "Registry.h"
#include "RegistryPass.h"

RegistryRemoval::RegistryRemoval(OperationContext& context) : m_context(context) {}

void RegistryRemoval::run()
{
    OperationContext& c = m_context;
    if (c.ask(QStringLiteral("Reg-Dateien entfernen?"),
              QStringLiteral("Sind Sie sicher, dass Sie die Reg-Dateien entfernen wollen?"),
              Message::Icon::Question, Message::Yes | Message::No, Message::No)
        != Message::Yes)
        return;
    c.changesMadeStale();
    RegistryPass pass(c);
    const std::optional<QStringList> listed = pass.begin(QStringLiteral(" Lösche Reg-Daten "),
                                                         QStringLiteral("Reg-Dateien werden gelöscht, bitte warten..."));
    if (!listed)
        return;
    // Protection comes off the whole list before the first file is removed.
    pass.unprotect(*listed, true);
    for (const QString& d : *listed) {
        c.pump();
        c.fs().removeFile(Registry::registryPath(d, c.fs().separator()));
        ++c.model.progressPosition;
    }
    c.endPhase();
    c.status(QStringLiteral("Reg-Dateien wurden entfernt, Webkiste ist deaktiviert!"));
    c.setLocked(false);
}
