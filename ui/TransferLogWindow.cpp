/*
 * Shows the controller's transfer log in two boxes, protocol and errors, with buttons to save it,
 * clear it or keep the window on top. refresh() works by difference: it remembers the log's
 * generation and how many lines of each list it has shown, and appends only the rest. These
 * counters must match what was put into the boxes, so they are changed together with the text. The
 * window is modeless and is refreshed whenever it is shown, which picks up lines added while it
 * was hidden.
 */
#include "TransferLogWindow.h"

#include "MainController.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

TransferLogWindow::TransferLogWindow(MainController& controller, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_controller(controller)
{
    setObjectName(QStringLiteral("transferLogWindow"));
    setWindowTitle(QStringLiteral("FTP-Log"));
    setFixedSize(593, 463);
    setModal(false);
    m_protocolView = new QPlainTextEdit(this);
    m_protocolView->setObjectName(QStringLiteral("protocolView"));
    m_protocolView->setGeometry(8, 8, 577, 273);
    m_protocolView->setReadOnly(true);
    m_protocolView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_protocolView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_protocolView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* group = new QGroupBox(QStringLiteral(" Fehlerauflistung "), this);
    group->setObjectName(QStringLiteral("errorsGroup"));
    group->setGeometry(8, 288, 577, 137);
    m_errorsView = new QPlainTextEdit(group);
    m_errorsView->setObjectName(QStringLiteral("errorsView"));
    m_errorsView->setGeometry(8, 16, 561, 113);
    m_errorsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* onTop = new QPushButton(QStringLiteral("Immer im Vordergrund"), this);
    onTop->setObjectName(QStringLiteral("stayOnTopButton"));
    onTop->setGeometry(216, 432, 131, 25);
    auto* save = new QPushButton(QStringLiteral("Speichern"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setGeometry(352, 432, 75, 25);
    auto* clear = new QPushButton(QStringLiteral("Löschen"), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setGeometry(432, 432, 75, 25);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(512, 432, 75, 25);
    for (QPushButton* b : {onTop, save, clear, close})
        b->setAutoDefault(false);

    connect(onTop, &QPushButton::clicked, this, [this] {
        // Changing a window flag hides the window, so it has to be shown again.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
    });
    connect(save, &QPushButton::clicked, this, [this] { m_controller.saveTransferLog(); });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_controller.clearTransferLog();
        refresh();
        // The callback is optional; calling an empty std::function would throw.
        if (changed)
            changed();
    });
    connect(close, &QPushButton::clicked, this, [this] { hide(); });
}

void TransferLogWindow::showEvent(QShowEvent* event)
{
    refresh();
    QDialog::showEvent(event);
}

void TransferLogWindow::refresh()
{
    const TransferLog& log = m_controller.log();
    // Starts over when the log is a different one from that shown. The sizes alone cannot tell: a
    // log emptied at 50 lines and refilled to 60 is not shorter. The boxes and both counters are
    // reset together, so the code below then writes everything.
    if (m_generation != log.generation() || log.protocol().size() < m_protocolShown
        || log.errors().size() < m_errorsShown) {
        m_generation = log.generation();
        m_protocolView->clear();
        m_errorsView->clear();
        m_protocolShown = m_errorsShown = 0;
    }
    // New lines go in as one block: appending 100,000 lines one by one would be slow.
    if (log.protocol().size() > m_protocolShown) {
        // With 100 lines shown and 103 in the log, mid(100) gives the last three.
        // appendPlainText() begins a new paragraph itself, so no leading line break is needed, and
        // the size test above avoids appending an empty line.
        m_protocolView->appendPlainText(log.protocol().mid(m_protocolShown).join(QLatin1Char('\n')));
        m_protocolShown = log.protocol().size();
    }
    if (log.errors().size() > m_errorsShown) {
        m_errorsView->appendPlainText(log.errors().mid(m_errorsShown).join(QLatin1Char('\n')));
        m_errorsShown = log.errors().size();
    }
}
