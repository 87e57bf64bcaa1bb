/*
 * Asks the user how to go on and returns the answer; carrying it out is left to the caller. ask()
 * resets the choice, stores the server folder and blocks in exec(). Showing the window triggers
 * showEvent(), which writes the folder into the text, and a button then records the choice and
 * closes. Both members must therefore be set before exec().
 */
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
    setObjectName(QStringLiteral("registryHintDialog"));
    setWindowTitle(QStringLiteral("Hinweis!"));
    setFixedSize(377, 279);
    setModal(true);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("infoImage"));
    image->setGeometry(8, 8, 25, 25);
    image->setPixmap(infoIcon());
    auto* title = new QLabel(QStringLiteral("Reg-Datei  im Stammverzeichnis nicht gefunden !"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setGeometry(40, 8, 329, 25);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_explanationMemo = new QPlainTextEdit(this);
    m_explanationMemo->setObjectName(QStringLiteral("explanationMemo"));
    m_explanationMemo->setGeometry(8, 40, 361, 121);
    m_explanationMemo->setReadOnly(true);
    m_explanationMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_explanationMemo->setFont(QFont(QStringLiteral("Courier New"), 8));
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("recommendationGroup"));
    group->setGeometry(8, 166, 361, 107);
    auto* text = new QLabel(QStringLiteral("Webkiste empfiehlt \"HP neu Anlegen\", wenn bereits Änderungen an der Homepage "
                                           "durchgeführt wurden. Dabei werden alle Dateien und Ordner, ungeachtet ob "
                                           "geändert oder nicht neu Hochgeladen."),
                            group);
    text->setObjectName(QStringLiteral("recommendationLabel"));
    text->setGeometry(8, 8, 345, 58);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    auto* resync = new QPushButton(QStringLiteral("HP neu Abgleichen"), group);
    resync->setObjectName(QStringLiteral("resyncButton"));
    resync->setGeometry(8, 74, 115, 25);
    auto* cancel = new QPushButton(QStringLiteral("Abbruch"), group);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(131, 74, 99, 25);
    // The three buttons fill the group's width of 361 with gaps of 8: 8 + 115 + 8 = 131, 131 + 99
    // + 8 = 238, and 238 + 115 = 353 leaves 8 at the right.
    auto* create = new QPushButton(QStringLiteral("Reg's neu Anlegen"), group);
    create->setObjectName(QStringLiteral("createRegistriesButton"));
    create->setGeometry(238, 74, 115, 25);
    // With no auto-default button, Enter does not start any of the actions by accident.
    for (QPushButton* b : {resync, cancel, create})
        b->setAutoDefault(false);

    connect(create, &QPushButton::clicked, this, [this] {
        // Stored before accept(), because ask() returns m_choice and ignores the result of exec().
        m_choice = RegistryHintChoice::CreateRegistries;
        accept();
    });
    connect(resync, &QPushButton::clicked, this, [this] {
        m_choice = RegistryHintChoice::Resync;
        accept();
    });
    // Leaves m_choice at the Cancel set by ask(), just as Escape and the close button do.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

RegistryHintChoice RegistryHintDialog::ask(const QString& serverDirectory)
{
    // The dialog is reused, so an earlier answer must be cleared. Otherwise closing the window
    // after a previous Resync would return Resync again.
    m_choice = RegistryHintChoice::Cancel;
    m_serverDirectory = serverDirectory;
    exec();
    return m_choice;
}

void RegistryHintDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Built anew at each showing, since the folder can differ from call to call. The line naming
    // it comes first, then an empty line and the general text.
    m_explanationMemo->setPlainText(StructureListing::resyncHintLine(m_serverDirectory) + QStringLiteral("\n\n")
                                    + StructureListing::registryHintText().join(QLatin1Char('\n')));
}
