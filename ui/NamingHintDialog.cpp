#include "NamingHintDialog.h"

#include "InfoIcon.h"
#include "MainController.h"
#include "NameCheck.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

NamingHintDialog::NamingHintDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral(" Hinweis!"));
    setFixedSize(344, 320);
    setModal(true);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(36, 16, 25, 25);
    image->setPixmap(infoIcon());
    auto* text = new QLabel(QStringLiteral("Folgende Dateien bzw. Ordner enthalten nicht erlaubte Zeichen oder Datei hat "
                                           "keine Extension, bitte korrigieren !"),
                            this);
    text->setObjectName(QStringLiteral("StaticText1"));
    text->setGeometry(64, 8, 241, 41);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 56, 329, 97);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, Qt::red);
    Memo1->setPalette(palette);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(8, 160, 329, 121);
    Memo2->setReadOnly(true);
    Memo2->setFont(QFont(QStringLiteral("Courier New"), 8));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setGeometry(136, 288, 75, 25);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
}

void NamingHintDialog::setPaths(const QStringList& paths)
{
    Memo1->setPlainText(paths.join(QLatin1Char('\n')));
}

void NamingHintDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Memo2->setPlainText(NameCheck::explanation().join(QLatin1Char('\n')));
}
