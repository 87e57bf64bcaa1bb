/*
 * Carries out one command without a window and returns its exit code. run() first has
 * loadProject() fill the model, the state and m_places, then starts the search, the server check
 * or the backup; a publish follows a search or a check. While these work, flush() prints what the
 * memo and the log have gained since its last call. Their questions come back to ask(),
 * trustServer() and showRegistryHint(), which answer at once; the last two leave m_untrusted and
 * m_registryMissing behind, from which the error text, and for a server not trusted the exit code,
 * is chosen later.
 */
#include "CommandRun.h"

#include "Backup.h"
#include "ChangeItem.h"
#include "ChangeSearch.h"
#include "CommandOutput.h"
#include "DataProtection.h"
#include "FileSystem.h"
#include "ProjectFile.h"
#include "ServerCheck.h"
#include "UpdateRun.h"

#include <QDir>

#include <algorithm>

// The parameter is moved from, so the members after it are built from m_services. Members are
// initialised in the order of their declaration, so m_services has to be declared before m_log and
// m_report. The callbacks hold `this`, so a copied or moved object would leave them pointing at
// the old one.
CommandRun::CommandRun(Services services, CommandOutput& output)
    : m_services(std::move(services)),
      m_output(output),
      m_log(m_services.formats, m_services.clock),
      m_report(m_model, m_state, m_log, [this] { processEvents(); })
{
    m_state.startDirectory = m_services.startDirectory;
    // The placeholders belong to the log window.
    m_log.removePlaceholders();
    // Lines already in the memo count as shown, so flush() starts with the first one added after
    // this.
    m_memoShown = m_model.memo.size();
    // What happens while the server works is printed as it happens.
    m_services.ftp.onWait = [this] { m_report.pump(); };
}

CommandRun::~CommandRun()
{
    // The client is held by reference and can outlive this object, while its callback holds
    // `this`; left in place it would call into a destroyed object.
    m_services.ftp.onWait = nullptr;
}

int CommandRun::run(const CommandLine& command)
{
    m_command = command;
    if (const std::optional<int> failed = loadProject())
        return *failed;
    // For `--check --publish` the action is Publish, but checksServer sends it to checkServer(),
    // which goes on to publish() itself. Only a publish without --check starts with the plain
    // search.
    const int exit = m_command.action == CommandLine::Action::Backup ? backup()
                     : m_command.checksServer                         ? checkServer()
                                                                      : searchAndPublish();
    // Not every way out passes through finish(): refused names and an untrusted server return
    // directly, so the progress text is emptied here as well.
    m_output.showProgress(QString());
    return exit;
}

std::optional<int> CommandRun::loadProject()
{
    const QString folder = m_services.projectFolder.isEmpty() ? m_services.startDirectory : m_services.projectFolder;
    ProjectFile file(m_services.fs, m_services.protection, folder);
    // A command makes no project file: a wrong --config-dir would leave one behind.
    if (!m_services.fs.isFile(file.path())) {
        m_output.printError(QStringLiteral("Keine Projekte in %1 (server.ifo fehlt). Bitte das Projekt zuerst im "
                                           "Fenster einrichten, oder --config-dir angeben.")
                                .arg(QDir::toNativeSeparators(folder)));
        return CommandLine::Usage;
    }
    // Printed before isUsable() is asked, so the notices are out even when the run ends there, and
    // also with --quiet.
    for (const Notice& notice : file.load())
        m_output.printError(notice.text);
    if (const QString notice = m_services.protection.takeNotice(); !notice.isEmpty())
        m_output.printError(notice);
    if (!file.isUsable())
        return CommandLine::Usage;

    const QStringList names = file.projectNames();
    const std::optional<int> index = findProject(names);
    if (!index) {
        QString text = QStringLiteral("Kein Projekt \"%1\". Die Projekte:").arg(m_command.project);
        for (qsizetype i = 0; i < names.size(); ++i)
            text += QStringLiteral("\n  %1  %2").arg(i + 1).arg(names[i]);
        // The list is numbered from 1, which is how findProject() reads a number.
        m_output.printError(text);
        return CommandLine::Usage;
    }
    // As the window loads the selected project.
    const ProjectRecord project = file.record(*index);
    m_model.projectNames = names;
    m_model.projectIndex = *index;
    m_state.serverAddress = project.serverAddress;
    m_state.serverDirectory = project.serverDirectory;
    m_model.localDirectory = project.localDirectory;
    m_state.userName = project.userName;
    m_state.password = project.password;
    const QChar sep = m_services.fs.separator();
    // The search, the check, the update and the backup are handed m_places, so a project value
    // they need has to be put in here and not only in the model and the state above.
    m_places = {names[*index], ProjectPlaces::rootOf(project.localDirectory, sep), sep, project.serverAddress, project.serverDirectory, project.userName,
                project.password, *index, file.projectsWithLocalDirectory(project.localDirectory, *index)};
    return std::nullopt;
}

// By its name; else by its number in the list (1 is the first); else by its name in other
// letter case, when only one project has it.
std::optional<int> CommandRun::findProject(const QStringList& names) const
{
    const QString& wanted = m_command.project;
    // The exact name goes first, so a project called `2` is found by that name even when it is not
    // the second in the list.
    if (const qsizetype exact = names.indexOf(wanted); exact >= 0)
        return static_cast<int>(exact);
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    // With three projects, `3` gives index 2, while `0` and `4` are no valid positions and go on
    // to the comparison without letter case.
    if (isNumber && number >= 1 && number <= names.size())
        return number - 1;
    std::optional<int> found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // A second match makes the name ambiguous: with `Shop` and `shop` in the list, `SHOP`
        // finds nothing rather than the first of them.
        if (found)
            return std::nullopt;
        found = static_cast<int>(i);
    }
    return found;
}

int CommandRun::searchAndPublish()
{
    const SearchOutcome found = ChangeSearch(m_places, m_services, m_report, *this).run();
    const std::optional<ChangeSet>& changes = found.changes;
    flush();
    // Also guards the uses of *changes below: checkSearch() returns a code whenever the optional
    // is empty.
    if (const std::optional<int> failed = checkSearch(changes))
        return *failed;
    // The registries say what another project's server holds: a publish measures against this
    // project's server instead.
    if (found.recordedForOther && m_command.action == CommandLine::Action::Publish) {
        if (!m_command.quiet)
            m_output.print(QStringLiteral("Der Server dieses Projekts wird zuerst geprüft."));
        return checkServer(ServerCheck::Purpose::BeforePublish);
    }
    if (m_command.action == CommandLine::Action::Search) {
        printLists(*changes);
        return changes->isEmpty() ? CommandLine::Done : CommandLine::ChangesFound;
    }
    return publish(*changes, QStringLiteral("Der Server ist auf dem Stand."));
}

int CommandRun::checkServer(ServerCheck::Purpose purpose)
{
    const ServerCheck::Outcome found = ServerCheck(m_places, m_services, m_report, *this, m_cancel).run(purpose);
    flush();
    switch (found.kind) {
    case ServerCheck::Outcome::Kind::Checked: break;
    // checkSearch() always returns a code for std::nullopt, and prints the hint about the missing
    // registry where that was the cause; the fallback only satisfies the type.
    case ServerCheck::Outcome::Kind::NotSearched: return checkSearch(std::nullopt).value_or(CommandLine::Usage);
    case ServerCheck::Outcome::Kind::NotConnected: return notConnected();
    case ServerCheck::Outcome::Kind::ListingFailed:
    case ServerCheck::Outcome::Kind::Cancelled:
    case ServerCheck::Outcome::Kind::Stopped:
        return finish(CommandLine::TransferFailed,
                      QStringLiteral("Der Server konnte nicht geprüft werden.%1")
                          .arg(m_command.verbose ? QString() : QStringLiteral(" Einzelheiten mit --verbose.")));
    }
    // Only a completed check gets here. As in searchAndPublish(), an empty optional ends the run
    // at this point, before found.changes is dereferenced.
    if (const std::optional<int> failed = checkSearch(found.changes))
        return *failed;
    // The closing line stands in the memo already; the lists follow it where there is something.
    if (m_command.action == CommandLine::Action::Check) {
        if (!found.changes->isEmpty())
            printLists(*found.changes);
        // The closing line is empty, so finish() adds none of its own.
        return finish(found.changes->isEmpty() ? CommandLine::Done : CommandLine::ChangesFound, QString());
    }
    return publish(*found.changes, QString());
}

int CommandRun::publish(const ChangeSet& changes, const QString& closingLine)
{
    // Nothing to send counts as success, and no update run is started. After a server check
    // closingLine is empty, because the memo already has its closing line.
    if (changes.isEmpty())
        return finish(CommandLine::Done, closingLine);

    // Found a moment ago, for this project.
    const UpdateOutcome outcome = UpdateRun(m_places, m_services, m_report, *this, m_cancel).run(changes, true);
    flush();
    // There is no default branch, so a compiler can warn when a new kind is added. Refused, Failed
    // and Cancelled leave the switch and share one exit code; the counts in the text tell how far
    // the run got.
    switch (outcome.kind) {
    case UpdateOutcome::Kind::Sent:
        return finish(CommandLine::Done, QStringLiteral("Der Server ist auf dem Stand."));
    case UpdateOutcome::Kind::NotConnected:
        return notConnected();
    case UpdateOutcome::Kind::Refused:
    case UpdateOutcome::Kind::Failed:
    case UpdateOutcome::Kind::Cancelled:
        break;
    }
    return finish(CommandLine::TransferFailed,
                  QStringLiteral("Fehler beim Übertragen (%1 Fehler): %2 von %3 übertragen und erfasst, der nächste "
                                 "Lauf überträgt, was noch fehlt.%4")
                      .arg(outcome.failures)
                      .arg(outcome.recorded)
                      .arg(outcome.items)
                      .arg(m_command.verbose ? QString() : QStringLiteral(" Einzelheiten mit --verbose.")));
}

std::optional<int> CommandRun::checkSearch(const std::optional<ChangeSet>& changes)
{
    if (!changes) {
        // m_registryMissing was set by showRegistryHint() during the search, so this explanation
        // comes only when the search asked for the hint window.
        if (m_registryMissing)
            m_output.printError(
                QStringLiteral("Im lokalen Verzeichnis %1 liegt keine Reg-Datei (zzz.rgs). Bitte das Projekt einmal "
                               "im Fenster einrichten: \"Suche Änderungen\", dann \"Reg's neu Anlegen\" oder \"HP "
                               "neu Abgleichen\".")
                    .arg(m_places.localRoot));
        return finish(CommandLine::Usage, QStringLiteral("Die Suche konnte nicht laufen."));
    }
    // One refused name is enough to stop the whole publish; std::nullopt tells the caller that it
    // may go on.
    if (changes->refusedNames.isEmpty())
        return std::nullopt;
    // A plain search still shows its lists, as it was not going to send anything; the exit code is
    // the one for refused names all the same.
    if (m_command.action == CommandLine::Action::Search)
        printLists(*changes);
    m_output.printError(QStringLiteral("Folgende Dateien bzw. Ordner haben ungültige Namen, es wird nichts "
                                       "übertragen:\n  ")
                        + changes->refusedNames.join(QStringLiteral("\n  ")));
    return CommandLine::NamesRefused;
}

// Under the captions the window's two groups get from the search, the four lists as the
// window shows them, each under what its list holds.
void CommandRun::printLists(const ChangeSet& changes)
{
    if (m_command.quiet)
        return;
    const auto list = [this](const QString& heading, const QList<ChangeItem>& items) {
        m_output.print(QStringLiteral("  ") + heading + QLatin1Char(':'));
        for (const ChangeItem& item : items)
            m_output.print(QStringLiteral("    ") + item.path());
    };
    // Without changes the caption comes from the model; otherwise it is built from the sizes of
    // the lists: 2 new folders and 5 files to upload give ` Lokal   [2 Ordner und 5 Datei/en
    // wurde/n erfasst] `, trimmed before printing.
    const QString local = changes.isEmpty() ? m_model.localCaption : QStringLiteral(" Lokal   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                                                                       .arg(changes.foldersToCreate.size())
                                                                       .arg(changes.filesToUpload.size());
    const QString server = changes.isEmpty() ? m_model.serverCaption : QStringLiteral(" FTP   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                                                                         .arg(changes.foldersToRemove.size())
                                                                         .arg(changes.filesToDelete.size());
    m_output.print(local.trimmed());
    list(QStringLiteral("Neue Ordner, die auf dem Server angelegt werden"), changes.foldersToCreate);
    list(QStringLiteral("Neue und geänderte Dateien, die auf den Server übertragen werden"), changes.filesToUpload);
    m_output.print(server.trimmed());
    list(QStringLiteral("Ordner, die auf dem Server gelöscht werden"), changes.foldersToRemove);
    list(QStringLiteral("Dateien, die auf dem Server gelöscht werden"), changes.filesToDelete);
    for (const CaseRename& rename : changes.caseRenames)
        m_output.print(QStringLiteral("  Umbenennen: %1%2 → %3").arg(rename.serverFolder, rename.from, rename.to));
}

int CommandRun::backup()
{
    // A relative folder counts from the start directory, an absolute one is kept: with `/home/a`
    // as the start directory, `../b` becomes `/home/b`.
    const QString parent = QDir::cleanPath(QDir(m_services.startDirectory).absoluteFilePath(m_command.backupFolder));
    if (!m_services.fs.isDirectory(parent)) {
        m_output.printError(QStringLiteral("Der Ordner %1 ist nicht vorhanden.").arg(QDir::toNativeSeparators(parent)));
        return CommandLine::Usage;
    }
    ::Backup backup(m_places, m_services, m_report, *this, m_cancel);
    const ::Backup::Outcome outcome = backup.run(QDir::toNativeSeparators(parent)).outcome;
    flush();
    // A backup that never started, lacks something or was cancelled leaves the switch and gets the
    // same exit code as a failed transfer, so a script cannot take it for a complete one.
    switch (outcome) {
    case ::Backup::Outcome::Complete:
        return finish(CommandLine::Done, QStringLiteral("Gesichert in %1").arg(backup.folder()));
    case ::Backup::Outcome::NotConnected:
        return notConnected();
    case ::Backup::Outcome::NotStarted:
    case ::Backup::Outcome::Incomplete:
    case ::Backup::Outcome::Cancelled:
        break;
    }
    return finish(CommandLine::TransferFailed,
                  QStringLiteral("Die Sicherung in %1 ist unvollständig.%2")
                      .arg(backup.folder(), m_command.verbose ? QString() : QStringLiteral(" Einzelheiten mit --verbose.")));
}

int CommandRun::notConnected()
{
    // m_untrusted is filled by trustServer() when it refuses the server. Without it the connection
    // failed for another reason, and a fingerprint would be of no help.
    if (!m_untrusted)
        return finish(CommandLine::NotConnected, QStringLiteral("Keine Verbindung, nichts übertragen."));
    const ServerIdentity& identity = *m_untrusted;
    // Decides the wording only: a certificate is described by its problem, a host key by its type,
    // which stands in subject.
    const bool certificate = identity.kind == ServerIdentity::Kind::Certificate;
    QString text;
    if (identity.changed)
        text = QStringLiteral("Der Server %1 weist sich mit einem anderen %2 aus als dem, dem Sie vertraut haben! "
                              "Vielleicht hört jemand die Verbindung ab und gibt sich als Ihr Server aus.")
                   .arg(identity.server, certificate ? QStringLiteral("Zertifikat") : QStringLiteral("Schlüssel"));
    else if (certificate)
        text = QStringLiteral("Der Server %1 weist sich mit einem Zertifikat aus, dem das System nicht vertraut (%2).")
                   .arg(identity.server, identity.problem);
    else
        text = QStringLiteral("Der Server %1 ist noch unbekannt (Schlüsseltyp %2).").arg(identity.server, identity.subject);
    // What --trust takes; a certificate's fingerprint is given with the prefix as well.
    const QString given = identity.fingerprint.startsWith(QLatin1String("SHA256:"))
                              ? identity.fingerprint
                              : QStringLiteral("SHA256:") + identity.fingerprint;
    text += QStringLiteral("\nSHA-256-Fingerabdruck: %1\nVertrauen Sie ihm nur, wenn Ihr Provider denselben "
                           "Fingerabdruck nennt. Dann den Befehl einmal so aufrufen (der Fingerabdruck gilt danach "
                           "auch für die folgenden Läufe und das Fenster):\n  webkiste ... --trust %2")
                .arg(identity.fingerprint, given);
    m_output.printError(text);
    return CommandLine::TrustNeeded;
}

int CommandRun::finish(int exit, const QString& closingLine)
{
    // What the operation reported last has to be out before the closing line, which would
    // otherwise stand above it.
    flush();
    m_output.showProgress(QString());
    if (exit == CommandLine::Done || exit == CommandLine::ChangesFound) {
        if (!m_command.quiet && !closingLine.isEmpty())
            m_output.print(closingLine);
    } else {
        // Not subject to --quiet: a run that fails says so on the error output.
        m_output.printError(closingLine);
    }
    return exit;
}

void CommandRun::flush()
{
    const QStringList& memo = m_model.memo;
    // A list can have become shorter since the last call, for instance when it was emptied. The
    // count is then pulled back to its size, so the loop below never starts beyond the end: 12
    // lines shown and 3 left gives 3.
    m_memoShown = std::min(m_memoShown, memo.size());
    const QStringList& protocol = m_log.protocol();
    m_protocolShown = std::min(m_protocolShown, protocol.size());
    const QStringList& errors = m_log.errors();
    m_errorsShown = std::min(m_errorsShown, errors.size());
    if (!m_command.quiet) {
        // The progress text is emptied first, so that the lines printed next do not run into it.
        m_output.showProgress(QString());
        for (; m_memoShown < memo.size(); ++m_memoShown)
            m_output.print(memo[m_memoShown]);
    }
    // Independent of the memo above. Without --verbose these counts do not move forward, and the
    // log's lines stay unprinted.
    if (m_command.verbose) {
        for (; m_protocolShown < protocol.size(); ++m_protocolShown)
            m_output.print(protocol[m_protocolShown]);
        for (; m_errorsShown < errors.size(); ++m_errorsShown)
            m_output.print(errors[m_errorsShown]);
    }
}

void CommandRun::processEvents()
{
    flush();
    // The lines above are printed in any case; a progress text that keeps changing makes sense
    // only on a terminal, not in a file or a pipe.
    if (m_command.quiet || !m_output.isTerminal())
        return;
    QString line = m_model.phaseCaption.trimmed();
    // A running transfer's progress takes the place of the status text. With the caption ` Upload
    // ` and the detail `a.htm` the line reads `Upload: a.htm`; without a caption it is the detail
    // alone.
    const QString detail = m_model.transferProgress.isEmpty() ? m_model.statusText : m_model.transferProgress.trimmed();
    if (!detail.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    m_output.showProgress(line);
}

// A message is printed. A question or an offer (to open a window) is not made: the answer is
// the one that does nothing, and what the box says before its last paragraph, which holds the
// question, is printed.
Message::Button CommandRun::ask(const Message::Box& box)
{
    flush();
    m_output.showProgress(QString());
    // Only a box with nothing but OK is a plain message, and its whole text is printed.
    if (box.buttons == Message::Ok) {
        m_output.printError(box.text);
        return Message::Ok;
    }
    QStringList paragraphs = box.text.split(QStringLiteral("\n\n"));
    // split() gives at least one part, so there is one to remove. A box of a single paragraph
    // leaves only its caption, if it has one.
    paragraphs.removeLast();
    QStringList shown;
    if (!box.caption.isEmpty())
        shown.append(box.caption);
    shown += paragraphs;
    if (!shown.isEmpty())
        m_output.printError(shown.join(QLatin1Char('\n')));
    // Cancel is preferred to No: where a box has both, No can mean going on without something, as
    // in a question about a backup before a larger step.
    if (box.buttons & Message::Cancel)
        return Message::Cancel;
    if (box.buttons & Message::No)
        return Message::No;
    return box.defaultButton;
}

bool CommandRun::trustServer(const ServerIdentity& identity, const Message::Box&)
{
    // The option has to match the fingerprint the server shows now; an empty --trust matches none.
    if (!m_command.trust.isEmpty() && sameFingerprint(m_command.trust, identity.fingerprint)) {
        if (!m_command.quiet)
            m_output.print(QStringLiteral("Dem Server %1 wird vertraut, Fingerabdruck %2").arg(identity.server, identity.fingerprint));
        return true;
    }
    // Kept for notConnected(), which builds its explanation and the exit code from it once the
    // operation has given up the connection.
    m_untrusted = identity;
    return false;
}

RegistryHintChoice CommandRun::showRegistryHint()
{
    // Remembered for checkSearch(), which then tells the user how to set up the project; Cancel
    // creates no registries from here.
    m_registryMissing = true;
    return RegistryHintChoice::Cancel;
}

bool CommandRun::sameFingerprint(const QString& given, const QString& shown)
{
    // Brings both sides to one spelling: `sha256:ab:cd` and `AB:CD` both become `ABCD`. The prefix
    // is 7 characters long and is accepted in any letter case.
    const auto normal = [](QString text) {
        text = text.trimmed();
        if (text.startsWith(QLatin1String("SHA256:"), Qt::CaseInsensitive))
            text = text.mid(7);
        // A certificate's: hex digits in pairs; a host key's is Base64, where letter case counts.
        bool hex = !text.isEmpty();
        for (const QChar c : std::as_const(text))
            hex = hex && (c == QLatin1Char(':') || c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')));
        // A colon among hex digits marks the paired form, as Base64 has no colon in its alphabet;
        // without the colons the letter case can be evened out.
        if (hex && text.contains(QLatin1Char(':')))
            return text.remove(QLatin1Char(':')).toUpper();
        // A SHA-256 value has 32 bytes, so 64 hex digits when written without colons, but only 43
        // or 44 characters in Base64. The length keeps a Base64 text that happens to look like hex
        // from being changed to upper case.
        return hex && text.size() == 64 ? text.toUpper() : text;
    };
    // The test for empty comes first, so two texts of which nothing is left, such as a bare
    // `SHA256:`, do not count as equal.
    return !normal(given).isEmpty() && normal(given) == normal(shown);
}
