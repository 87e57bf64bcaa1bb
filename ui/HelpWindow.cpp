/*
 * Shows a local help page in a text browser, in a window that does not block the rest of the
 * program. The page is looked up at each showing and not in the constructor, so a page added or
 * changed meanwhile appears the next time.
 */
#include "HelpWindow.h"

#include "HelpPage.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTextBrowser>

HelpWindow::HelpWindow(FileSystem& fs, QString startDirectory, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_fs(fs), m_startDirectory(std::move(startDirectory))
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Hilfe"));
    setFixedSize(520, 442);
    setModal(false);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setGeometry(8, 8, 505, 393);
    m_browser->setOpenExternalLinks(true);
    auto* onTop = new QPushButton(QStringLiteral("dieses Fenster immer im Vordergrund halten"), this);
    onTop->setObjectName(QStringLiteral("stayOnTopButton"));
    onTop->setGeometry(8, 408, 233, 25);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(440, 408, 75, 25);
    // Buttons in a QDialog are auto-default; without this, Enter would press one of them.
    for (QPushButton* b : {onTop, close})
        b->setAutoDefault(false);
    connect(onTop, &QPushButton::clicked, this, [this] {
        // Changing a window flag hides a visible window, so show() has to follow. That runs
        // showEvent() and loads the page again.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
    });
    connect(close, &QPushButton::clicked, this, [this] { hide(); });
}

void HelpWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const HelpPage page = openHelpPage(m_fs, m_startDirectory, QCoreApplication::applicationDirPath());
    if (page.found) {
        // The browser does not reload an address it already shows; the empty one in between forces
        // it.
        m_browser->setSource(QUrl());
        m_browser->setSource(QUrl::fromLocalFile(page.file));
    } else {
        m_browser->setHtml(
            QStringLiteral("<p>Die Hilfeseite <b>%1</b> wurde nicht gefunden.</p>").arg(page.file.toHtmlEscaped()));
    }
}
