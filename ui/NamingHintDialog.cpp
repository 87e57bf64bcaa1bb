/*
 * Builds a fixed-size modal window with two read-only text boxes, a list of paths above and the
 * name rules below. The two are filled on separate ways: the caller hands in the paths through
 * setPaths(), while showEvent() fetches the rules from NameCheck. Neither depends on the other, so
 * setPaths() may be called before or after the window is shown.
 */
#include "NamingHintDialog.h"

#include "InfoIcon.h"
#include "MainController.h"
#include "NameCheck.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// The flags leave out the close button, so the window is left with OK or with Escape, which
// QDialog handles itself.
NamingHintDialog::NamingHintDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("namingHintDialog"));
    setWindowTitle(QStringLiteral(" Hinweis!"));
    setFixedSize(344, 320);
    setModal(true);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("infoImage"));
    image->setGeometry(36, 16, 25, 25);
    image->setPixmap(infoIcon());
    auto* text = new QLabel(QStringLiteral("Folgende Dateien bzw. Ordner enthalten nicht erlaubte Zeichen oder Datei hat "
                                           "keine Extension, bitte korrigieren !"),
                            this);
    text->setObjectName(QStringLiteral("titleLabel"));
    text->setGeometry(64, 8, 241, 41);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    m_pathsMemo = new QPlainTextEdit(this);
    m_pathsMemo->setObjectName(QStringLiteral("pathsMemo"));
    m_pathsMemo->setGeometry(8, 56, 329, 97);
    m_pathsMemo->setReadOnly(true);
    // Without wrapping each path keeps to one line; long ones are reached with the horizontal
    // scroll bar.
    m_pathsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pathsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pathsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = m_pathsMemo->palette();
    // The background takes the button colour of the same palette, so the box looks fixed rather
    // than editable under any style.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, Qt::red);
    m_pathsMemo->setPalette(palette);
    m_rulesMemo = new QPlainTextEdit(this);
    m_rulesMemo->setObjectName(QStringLiteral("rulesMemo"));
    m_rulesMemo->setGeometry(8, 160, 329, 121);
    m_rulesMemo->setReadOnly(true);
    m_rulesMemo->setFont(QFont(QStringLiteral("Courier New"), 8));
    m_rulesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(136, 288, 75, 25);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
}

void NamingHintDialog::setPaths(const QStringList& paths)
{
    // Replaces the whole text, so paths of an earlier call do not remain and an empty list empties
    // the box.
    m_pathsMemo->setPlainText(paths.join(QLatin1Char('\n')));
}

void NamingHintDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_rulesMemo->setPlainText(NameCheck::explanation().join(QLatin1Char('\n')));
}
