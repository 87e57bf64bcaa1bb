/*
 * Builds a modal window of fixed size in code, with a raised panel of labels and a scrolling text
 * above an OK button. Two of the labels act as links: linkLabel() stores the address in the
 * label's dynamic property "target", and a LinkOpener installed as event filter reads it back when
 * the mouse is released. One opener serves both labels, because it takes the address from
 * whichever label the event was meant for.
 */
#include "AboutDialog.h"

#include "BuildSettings.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// Makes a label that only looks like a link. It does nothing on a click until a LinkOpener is
// installed on it.
QLabel* linkLabel(QWidget* parent, const QString& name, QRect geometry, const QString& text, const QUrl& target)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    label->setProperty("target", target);
    // A long address of the build settings is shown smaller rather than cut off.
    while (QFontMetrics(font).horizontalAdvance(text) > geometry.width() - 4 && font.pointSizeF() > 5) {
        // Half a point less per round. A label 145 wide leaves 141 pixels for the text; starting
        // from 9 points the size goes 8.5, 8 and so on, and ends at 5 even if the text is still
        // too wide.
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
    return label;
}

// Reacts to the release of any mouse button and consumes that event; everything else goes on to
// the label. A watched object needs the "target" property, otherwise an empty address is opened.
class LinkOpener : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            QDesktopServices::openUrl(watched->property("target").toUrl());
            return true;
        }
        return false;
    }
};

} // namespace

QString AboutDialog::usageTerms()
{
    // The last sentence quotes the menu path of the backup entry in MainWindow.cpp, so a new
    // caption there has to be repeated here.
    return QStringLiteral(
        "Nutzungsbedingungen\n"
        "-------------------\n"
        "Webkiste darf privat und gewerblich kostenlos genutzt und unverändert weitergegeben werden. "
        "Ein Verkauf des Programms ist nicht gestattet.\n"
        "\n"
        "Haftungsausschluss\n"
        "------------------\n"
        "Webkiste wird ohne jede Gewährleistung bereitgestellt. Der Autor haftet nicht für Schäden, die durch "
        "die Nutzung des Programms entstehen, insbesondere nicht für verlorene oder veränderte Daten auf dem "
        "lokalen Rechner oder dem FTP-Server. Legen Sie vor dem ersten Abgleich eine Sicherung Ihrer Homepage an "
        "(\"Extras - HomePage komplett herunterladen\").");
}

// CustomizeWindowHint switches off the default title bar buttons and only the title is asked for,
// so the window is left by OK or Escape.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("Über..."));
    setFixedSize(297, 423);
    setModal(true);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("panel"));
    // The labels and the memo are children of this panel, so their positions count from its
    // corner. 8 + 281 + 8 gives the window's width of 297.
    panel->setGeometry(8, 8, 281, 377);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    auto* product = new QLabel(QStringLiteral("Webkiste"), panel);
    product->setObjectName(QStringLiteral("productName"));
    product->move(16, 16);
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPointSize(10);
    product->setFont(bold);
    product->adjustSize();
    auto* version = new QLabel(QStringLiteral("Version 1.2a"), panel);
    version->setObjectName(QStringLiteral("version"));
    version->move(16, 40);
    auto* date = new QLabel(QStringLiteral("Mai. 2009"), panel);
    date->setObjectName(QStringLiteral("date"));
    date->move(88, 40);
    auto* by = new QLabel(QStringLiteral("by"), panel);
    by->setObjectName(QStringLiteral("byLabel"));
    by->setGeometry(64, 72, 145, 13);
    by->setAlignment(Qt::AlignCenter);
    auto* opener = new LinkOpener(this);
    QLabel* mail = linkLabel(panel, QStringLiteral("mailLink"), {64, 88, 145, 17}, QStringLiteral(WEBKISTE_AUTHOR_NAME),
                             QUrl(QStringLiteral("mailto:") + QStringLiteral(WEBKISTE_AUTHOR_EMAIL)));
    QLabel* web = linkLabel(panel, QStringLiteral("webLink"), {64, 104, 145, 17}, QStringLiteral(WEBKISTE_AUTHOR_WEB),
                            QUrl(QStringLiteral(WEBKISTE_AUTHOR_WEB)));
    // A plain QLabel has no clicked signal, hence the filter.
    mail->installEventFilter(opener);
    web->installEventFilter(opener);
    m_usageTermsMemo = new QPlainTextEdit(usageTerms(), panel);
    m_usageTermsMemo->setObjectName(QStringLiteral("usageTermsMemo"));
    m_usageTermsMemo->setGeometry(8, 152, 265, 193);
    m_usageTermsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(215, 392, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
}

void AboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The constructor leaves the memo writable; it is read-only from the first showing on.
    m_usageTermsMemo->setReadOnly(true);
}
