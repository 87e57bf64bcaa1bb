#pragma once

#include "CommandOutput.h"

// Standard output and standard error, in UTF-8; the progress line only where standard output
// is a terminal.
class ConsoleOutput : public CommandOutput
{
public:
    ConsoleOutput();

    void print(const QString& line) override;
    void printError(const QString& text) override;
    bool isTerminal() const override { return m_isTerminal; }
    void showProgress(const QString& line) override;

private:
    void clearProgress();

    bool m_isTerminal = false;
    bool m_progressShown = false;
};
