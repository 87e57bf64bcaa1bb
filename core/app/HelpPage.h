#pragma once

#include <QString>

class FileSystem;

// What the help window shows: its page index.html from doc/ beside the program or, installed,
// from share/webkiste/doc/ beside the program's bin/; when the page is missing, where it was
// looked for first.
struct HelpPage
{
    QString file;
    bool found = false;
};

// The help window's start: the start folder becomes the working folder again, then the page is
// looked for in `programFolder` (a path with '/' separators, as Qt gives it).
HelpPage openHelpPage(FileSystem& fs, const QString& startDirectory, const QString& programFolder);
