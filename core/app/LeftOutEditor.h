#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class FileSystem;
class Questions;
class Reporter;

// The logic of the window "Ausschlüsse": the text of the file .webkisteignore in the local
// directory in use, checked and written. The window shows `text`, hands its edits to apply()
// and asks mayClose() before it closes.
class LeftOutEditor
{
public:
    // `localRoot` tells the local directory in use when the window opens.
    LeftOutEditor(FileSystem& fs, Reporter& report, Questions& questions, std::function<QString()> localRoot);

    // Reads the file (an empty text where there is none yet); false, with a message, when the
    // local directory is missing or the file cannot be read.
    bool open();
    // "Übernehmen": checks every pattern and writes the file, creating it where it is missing.
    // False, with a message, when a pattern cannot be read (nothing is written then) or the
    // file cannot be written.
    bool apply(const QString& edited);
    // "Schließen": true when nothing is left unsaved, or the user lets it go.
    bool mayClose(const QString& edited);

    // Called once new patterns are written: what a search found with the old ones is stale.
    std::function<void()> applied;

    // What the window shows: the file's text as saved, and where the file lies.
    QString text;
    QString filePath;

    // The window's explanation, with examples.
    static QString explanation();

private:
    FileSystem& m_fs;
    Reporter& m_report;
    Questions& m_questions;
    std::function<QString()> m_localRoot;
};
