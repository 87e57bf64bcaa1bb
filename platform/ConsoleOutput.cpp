/*
 * Writes result lines, errors and a rewritable progress line to the terminal; m_progressShown
 * records whether a progress line must be erased before anything else is written.
 */
#include "ConsoleOutput.h"

#include <cstdio>
#include <unistd.h>

namespace {
// A progress line longer than a narrow terminal would wrap and could not be rewritten.
constexpr qsizetype kProgressWidth = 79;
} // namespace

ConsoleOutput::ConsoleOutput() : m_isTerminal(::isatty(STDOUT_FILENO) == 1) {}

void ConsoleOutput::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stdout);
    m_progressShown = false;
}

void ConsoleOutput::print(const QString& line)
{
    clearProgress();
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ConsoleOutput::printError(const QString& text)
{
    clearProgress();
    // The erasure goes to stdout, so it is flushed before the error goes to stderr.
    std::fflush(stdout);
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ConsoleOutput::showProgress(const QString& line)
{
    if (!m_isTerminal)
        return;
    clearProgress();
    if (line.isEmpty()) {
        std::fflush(stdout);
        return;
    }
    // The cut counts QString units, not bytes: 79 "ä" pass whole as 158 bytes.
    std::fputs(line.left(kProgressWidth).toUtf8().constData(), stdout);
    std::fflush(stdout);
    m_progressShown = true;
}
