#pragma once

#include <QString>

// Where a run without a window writes: standard output, standard error, and a progress line
// that only a terminal shows.
class CommandOutput
{
public:
    virtual ~CommandOutput() = default;

    // One line on standard output.
    virtual void print(const QString& line) = 0;
    // One line (or several) on standard error.
    virtual void printError(const QString& text) = 0;
    // Whether standard output is a terminal.
    virtual bool isTerminal() const = 0;
    // Rewrites the progress line in place on a terminal; empty removes it. Does nothing
    // where standard output is no terminal.
    virtual void showProgress(const QString& line) = 0;
};
