#include "RegistryHintDialog.h"

#include "InfoIcon.h"
#include "StructureListing.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

RegistryHintDialog::RegistryHintDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Hinweis!"));
    setFixedSize(377, 279);
    setModal(true);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(8, 8, 25, 25);
    image->setPixmap(infoIcon());
    auto* title = new QLabel(QStringLiteral("Reg-Datei  im Stammverzeichnis nicht gefunden !"), this);
    title->setObjectName(QStringLiteral("StaticText1"));
    title->setGeometry(40, 8, 329, 25);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 40, 361, 121);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setFont(QFont(QStringLiteral("Courier New"), 8));
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setGeometry(8, 166, 361, 107);
    auto* text = new QLabel(QStringLiteral("Webkiste empfiehlt \"HP neu Anlegen\", wenn bereits Änderungen an der Homepage "
                                           "durchgeführt wurden. Dabei werden alle Dateien und Ordner, ungeachtet ob "
                                           "geändert oder nicht neu Hochgeladen."),
                            group);
    text->setObjectName(QStringLiteral("StaticText2"));
    text->setGeometry(8, 8, 345, 58);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    auto* resync = new QPushButton(QStringLiteral("HP neu Abgleichen"), group);
    resync->setObjectName(QStringLiteral("Button3"));
    resync->setGeometry(8, 74, 115, 25);
    auto* cancel = new QPushButton(QStringLiteral("Abbruch"), group);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setGeometry(131, 74, 99, 25);
    auto* create = new QPushButton(QStringLiteral("Reg's neu Anlegen"), group);
    create->setObjectName(QStringLiteral("Button1"));
    create->setGeometry(238, 74, 115, 25);
    for (QPushButton* b : {resync, cancel, create})
        b->setAutoDefault(false);

    connect(create, &QPushButton::clicked, this, [this] {
        m_choice = RegistryHintChoice::CreateRegistries;
        accept();
    });
    connect(resync, &QPushButton::clicked, this, [this] {
        m_choice = RegistryHintChoice::Resync;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

RegistryHintChoice RegistryHintDialog::ask()
{
    m_choice = RegistryHintChoice::Cancel;
    exec();
    return m_choice;
}

void RegistryHintDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Memo1->setPlainText(StructureListing::registryHintText().join(QLatin1Char('\n')));
}
