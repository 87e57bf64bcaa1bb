/*
 * Decides whether a start is meant for the command or for the windows, and turns the arguments of
 * a command into a CommandLine. asksForCommand() takes a quick look at the words; parse() reads
 * them one by one into a single object and checks only afterwards how they fit together, so
 * --check may stand before or after --publish. Both skip the program's name at index 0. The
 * outcome is a request or a German error text; no project is opened here.
 */
#include "CommandLine.h"

namespace {

// Shared by both functions below: asksForCommand() does not count this option as a command, and
// parse() accepts it without storing its value.
const QLatin1String kConfigDir("--config-dir");

// The option's value: "--name value" or "--name=value"; nothing when `arguments[i]` is another
// option. `i` moves past what was read.
std::optional<QString> valueOf(const QStringList& arguments, qsizetype& i, QLatin1String name, QString* error)
{
    const QString& argument = arguments[i];
    // The text is cut after the equals sign: the name in `--project=Shop` has 9 characters, so
    // mid(10) gives `Shop`. `--project=` gives an empty string and no error here; parse() turns it
    // down later.
    if (argument.startsWith(name + QLatin1Char('=')))
        return argument.mid(name.size() + 1);
    if (argument != name)
        return std::nullopt;
    if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
        *error = QStringLiteral("Nach %1 fehlt der Wert.").arg(name);
        // A filled optional, although there is no value: it ends the chain of branches in parse(),
        // which then reports the error. With std::nullopt the option would fall through to the
        // message about an unknown word.
        return QString();
    }
    // Moves onto the value, and the caller's loop then steps past it: for `--project Shop
    // --search` i goes from 1 to 2 here, and the next round reads --search at 3.
    return arguments[++i];
}

} // namespace

bool CommandLine::asksForCommand(const QStringList& arguments)
{
    // Qt's own options of the windows ("-platform offscreen", "-style ...") have one dash and
    // go to the window program with their values; any other "--" word, a misspelt command
    // among them, is the command's, so that a script never gets a window by mistake.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The value is stepped over, so a folder name that starts with two dashes does not count
        // as a command. `--config-dir DIR` alone gives false, `--config-dir DIR --search` gives
        // true at index 3.
        if (argument == kConfigDir)
            ++i;
        else if (argument == QLatin1String("-h") || (argument.startsWith(QLatin1String("--"))
                                                     && !argument.startsWith(kConfigDir + QLatin1Char('='))))
            return true;
    }
    return false;
}

CommandLine::Parsed CommandLine::parse(const QStringList& arguments)
{
    CommandLine command;
    QString error;
    // Counts --search, --publish and --backup as they are read. --check is left out until the end,
    // because it may stand alone or go with --publish.
    int actions = 0;
    bool projectGiven = false;
    const auto fail = [](const QString& why) { return Parsed{std::nullopt, why}; };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only noted here; reading goes on, so an unknown word after --help is still reported.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            command.help = true;
        } else if (argument == QLatin1String("--search")) {
            command.action = Action::Search;
            ++actions;
        } else if (argument == QLatin1String("--publish")) {
            command.action = Action::Publish;
            ++actions;
        } else if (argument == QLatin1String("--check")) {
            command.checksServer = true;
        } else if (argument == QLatin1String("--quiet")) {
            command.quiet = true;
        } else if (argument == QLatin1String("--verbose")) {
            command.verbose = true;
        } else if (const auto dir = valueOf(arguments, i, kConfigDir, &error)) {
            // The configuration folder is chosen before the command runs.
        } else if (const auto project = valueOf(arguments, i, QLatin1String("--project"), &error)) {
            command.project = *project;
            projectGiven = true;
        } else if (const auto folder = valueOf(arguments, i, QLatin1String("--backup"), &error)) {
            command.action = Action::Backup;
            command.backupFolder = *folder;
            ++actions;
        } else if (const auto trust = valueOf(arguments, i, QLatin1String("--trust"), &error)) {
            command.trust = *trust;
        } else {
            return fail(QStringLiteral("Unbekannte Angabe: %1").arg(argument));
        }
        // One check for all the valueOf() branches above, made before the next word is read.
        if (!error.isEmpty())
            return fail(error);
    }
    // Comes before the checks on project and action, so --help needs neither of them.
    if (command.help)
        return {command, QString()};
    if (!projectGiven || command.project.isEmpty())
        return fail(QStringLiteral("Welches Projekt? --project NAME oder --project NUMMER fehlt."));
    // --check alone becomes an action of its own. With --publish the action stays Publish and the
    // count stays 1, and checksServer carries the wish for a check; with --search or --backup the
    // branch below refuses it.
    if (command.checksServer && actions == 0) {
        command.action = Action::Check;
        ++actions;
    } else if (command.checksServer && command.action != Action::Publish) {
        return fail(QStringLiteral("--check geht allein oder mit --publish."));
    }
    // Catches none as well as several: `--search --publish` counts 2, and so does the same action
    // given twice.
    if (actions != 1)
        return fail(QStringLiteral("Bitte genau eines angeben: --search, --publish, --check oder --backup ORDNER."));
    if (command.quiet && command.verbose)
        return fail(QStringLiteral("--quiet und --verbose schließen sich aus."));
    return {command, QString()};
}

QString CommandLine::usageLine()
{
    // Written by hand, like the help text below: an option added to parse() has to be added in
    // both.
    return QStringLiteral("Aufruf: webkiste [--config-dir ORDNER] --project NAME|NUMMER "
                          "(--search | --publish | --check [--publish] | --backup ORDNER) [--trust FINGERABDRUCK] "
                          "[--quiet | --verbose]\n"
                          "Mehr mit: webkiste --help");
}

QString CommandLine::helpText()
{
    // The return values listed in this text are those of CommandLine::Exit, 0 to 7, typed out
    // again; a change to the enum has to be repeated here, since scripts are written from this
    // list.
    return QStringLiteral(
        "Webkiste ohne Fenster: ein Vorgang für ein Projekt, für Skripte, Zeitpläne und Git-Hooks.\n"
        "Ohne Angaben (oder nur mit --config-dir) startet Webkiste mit seinen Fenstern.\n"
        "\n"
        "Aufruf:\n"
        "  webkiste [--config-dir ORDNER] --project NAME|NUMMER\n"
        "           (--search | --publish | --check [--publish] | --backup ORDNER)\n"
        "           [--trust FINGERABDRUCK] [--quiet | --verbose]\n"
        "\n"
        "  --project NAME|NUMMER  das Projekt, mit seinem Namen oder seiner Nummer in der Projektliste\n"
        "                         (1 ist das erste)\n"
        "  --search               sucht die Änderungen und gibt die vier Listen aus\n"
        "  --publish              sucht die Änderungen und überträgt sie, wenn es welche gibt\n"
        "                         (wie \"Suche Änderungen\" und \"Aktuallisieren\" im Fenster)\n"
        "  --check                prüft den Server: liest das ganze Serververzeichnis und vergleicht es\n"
        "                         mit der Homepage (fehlende Dateien und Ordner, andere Größe, auf dem\n"
        "                         Server geändert, was zu viel ist), dazu die Änderungen seit dem\n"
        "                         letzten Hochladen\n"
        "                         (wie \"Server prüfen\" im Fenster)\n"
        "  --check --publish      prüft den Server und bringt ihn auf den Stand der Homepage\n"
        "  --backup ORDNER        lädt das ganze Serververzeichnis in einen neuen Ordner\n"
        "                         \"[Projektname]FTPBackupI\" im vorhandenen ORDNER\n"
        "  --trust FINGERABDRUCK  vertraut dem Zertifikat oder Schlüssel des Servers mit diesem\n"
        "                         SHA-256-Fingerabdruck, für diesen Lauf und alle folgenden\n"
        "  --config-dir ORDNER    die Projekte aus diesem Ordner statt aus ~/.config/Webkiste\n"
        "  --quiet                nur Fehler ausgeben\n"
        "  --verbose              auch das FTP-Protokoll ausgeben\n"
        "  --help                 diese Hilfe\n"
        "\n"
        "Fragen werden nie gestellt: Wo das Fenster fragen würde, endet der Lauf mit einem Fehlercode.\n"
        "Läuft Webkiste schon mit denselben Projekten (Fenster oder Befehl), endet der Befehl sofort.\n"
        "\n"
        "Rückgabewerte:\n"
        "  0  erledigt (bei --publish: der Server ist auf dem Stand, auch wenn nichts zu tun war)\n"
        "  1  Änderungen gefunden (nur --search), der Server weicht von der Homepage ab (nur --check)\n"
        "  2  falscher Aufruf, unbekanntes Projekt (die Projektnamen stehen dann auf der Fehlerausgabe)\n"
        "     oder ein Projekt, das so nicht verwendbar ist (lokales Verzeichnis fehlt, noch keine\n"
        "     Reg-Dateien: einmal im Fenster einrichten)\n"
        "  3  keine Verbindung, Anmeldung abgelehnt oder Serververzeichnis nicht vorhanden\n"
        "  4  eine Übertragung ist fehlgeschlagen (erfasst ist, was der Server bestätigt hat; der nächste\n"
        "     Lauf holt den Rest nach)\n"
        "  5  ungültige Datei- oder Ordnernamen (die Liste steht auf der Fehlerausgabe)\n"
        "  6  Zertifikat oder Schlüssel des Servers unbekannt oder geändert: Fingerabdruck prüfen\n"
        "     und mit --trust angeben\n"
        "  7  Webkiste läuft bereits mit diesen Projekten\n"
        "\n"
        "Beispiele:\n"
        "  webkiste --project Homepage --publish --quiet\n"
        "  webkiste --project 2 --search\n"
        "  webkiste --project Homepage --check\n"
        "  webkiste --project Homepage --backup ~/Sicherungen\n");
}
