/*
 * Loads the pattern file of the local directory in use into `text`, checks an edited copy and
 * writes it back. open() settles both the path and the saved text; apply() writes to that path and
 * replaces the saved text, and mayClose() compares the edits with it, so the other two build on an
 * open() that succeeded. Problems are shown through Questions and returned as false, while a
 * successful save goes to the status line.
 */
#include "LeftOutEditor.h"

#include "FileSystem.h"
#include "IgnoreRules.h"
#include "MainView.h"
#include "Reporter.h"

LeftOutEditor::LeftOutEditor(FileSystem& fs, Reporter& report, Questions& questions, std::function<QString()> localRoot)
    : m_fs(fs), m_report(report), m_questions(questions), m_localRoot(std::move(localRoot))
{
}

bool LeftOutEditor::open()
{
    const QString root = m_localRoot();
    if (root.isEmpty() || !m_fs.isDirectory(root)) {
        m_questions.warn(QStringLiteral("Hinweis!"),
               QStringLiteral("Das lokale Verzeichnis „%1“ ist nicht vorhanden. Die Ausschlüsse stehen in der Datei %2 "
                              "im lokalen Verzeichnis des Projekts.")
                   .arg(root, IgnoreRules::fileName()));
        return false;
    }
    // Kept for apply(), which writes to this path without asking m_localRoot again: the edits go
    // back to the directory they were read from.
    filePath = IgnoreRules::path(root, m_fs.separator());
    // Emptied before the read, so that a missing or unreadable file does not leave the text of a
    // directory opened earlier.
    text.clear();
    if (!m_fs.isFile(filePath))
        return true;
    const std::optional<QByteArray> bytes = m_fs.readFile(filePath);
    if (!bytes) {
        m_questions.warn(QStringLiteral("Fehler!"), QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(filePath));
        return false;
    }
    // As the window shows it, whatever line ends an editor wrote.
    text = IgnoreRules::decode(*bytes).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return true;
}

bool LeftOutEditor::apply(const QString& edited)
{
    const IgnoreRules rules = IgnoreRules::parse(edited);
    if (!rules.isUsable()) {
        m_questions.warn(QStringLiteral("Fehler!"), QStringLiteral("Diese Zeilen können nicht gelesen werden:\n\n%1\n\nDie Ausschlüsse "
                                                         "wurden nicht gespeichert.")
                                              .arg(rules.errors().join(QLatin1Char('\n'))));
        return false;
    }
    // The last pattern gets a line end if it lacks one: "*.psd" is written as "*.psd\n", while an
    // empty text stays empty.
    QString content = edited;
    if (!content.isEmpty() && !content.endsWith(QLatin1Char('\n')))
        content.append(QLatin1Char('\n'));
    const Status written = m_fs.writeFile(filePath, IgnoreRules::encode(content));
    if (!written) {
        m_questions.warn(QStringLiteral("Fehler!"),
               QStringLiteral("Die Datei %1 konnte nicht geschrieben werden (%2).").arg(filePath, written.error));
        return false;
    }
    // Replaced only after the write succeeded. After a failure the old text stays, and mayClose()
    // still sees the edits as unsaved.
    text = content;
    // What a search found was measured with the old patterns.
    if (applied)
        applied();
    m_report.status(QStringLiteral("Ausschlüsse übernommen, sie gelten ab der nächsten Suche."));
    return true;
}

bool LeftOutEditor::mayClose(const QString& edited)
{
    // apply() may have added the last line end to `text` but not to the window's copy: "*.psd"
    // there still equals the saved "*.psd\n". Removing just that final line end therefore counts
    // as no change.
    if (edited == text || (edited + QLatin1Char('\n')) == text)
        return true;
    return m_questions.ask(QStringLiteral("Ausschlüsse"),
                         QStringLiteral("Die Änderungen wurden nicht übernommen. Trotzdem schließen?"),
                         Message::Icon::Question, Message::Yes | Message::No, Message::No)
           == Message::Yes;
}

QString LeftOutEditor::explanation()
{
    // These rules are carried out by IgnoreRules and the operations, not here; a change of the
    // pattern syntax there needs this text changed with it.
    return QStringLiteral(
        "Was hier steht, lässt Webkiste aus: Es wird nicht hochgeladen, nicht aufgezeichnet, nicht geprüft und "
        "auf dem Server nie gelöscht, auch nicht beim Neu-Abgleich. Die Sicherung („HomePage komplett "
        "herunterladen“) holt trotzdem alles.\n"
        "\n"
        "Ein Muster je Zeile, wie bei .gitignore:\n"
        "  *.psd         jede .psd-Datei, in jedem Ordner\n"
        "  Thumbs.db     jede Datei dieses Namens\n"
        "  entwurf/      jeder Ordner „entwurf“ mit Inhalt\n"
        "  /statistik/   nur „statistik“ im Stammverzeichnis\n"
        "  bilder/*.tif  .tif-Dateien in „bilder“ darin\n"
        "  **/tmp        „tmp“ in jeder Tiefe\n"
        "  !logo.psd     logo.psd doch übertragen\n"
        "  # Kommentar\n"
        "\n"
        "* und ? stehen für beliebige Zeichen außer „/“, [abc] für eines der Zeichen. Ein „/“ am Anfang oder in der "
        "Mitte bindet das Muster an das Stammverzeichnis, ein „/“ am Ende meint nur Ordner. Groß- und "
        "Kleinschreibung zählen nicht. Die letzte passende Zeile entscheidet.\n"
        "\n"
        "Änderungen gelten ab der nächsten Suche: Was nicht mehr ausgelassen wird, wird wie jede neue Datei "
        "übertragen; was neu ausgelassen wird, bleibt auf dem Server, wie es ist.");
}
