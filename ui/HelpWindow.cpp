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
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Hilfe"));
    setFixedSize(520, 442);
    setModal(false);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setGeometry(8, 8, 505, 393);
    WebBrowser1->setOpenExternalLinks(true);
    auto* onTop = new QPushButton(QStringLiteral("dieses Fenster immer im Vordergrund halten"), this);
    onTop->setObjectName(QStringLiteral("Button2"));
    onTop->setGeometry(8, 408, 233, 25);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("Button1"));
    close->setGeometry(440, 408, 75, 25);
    for (QPushButton* b : {onTop, close})
        b->setAutoDefault(false);
    connect(onTop, &QPushButton::clicked, this, [this] {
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
        WebBrowser1->setSource(QUrl());
        WebBrowser1->setSource(QUrl::fromLocalFile(page.file));
    } else {
        WebBrowser1->setHtml(
            QStringLiteral("<p>Die Hilfeseite <b>%1</b> wurde nicht gefunden.</p>").arg(page.file.toHtmlEscaped()));
    }
}
