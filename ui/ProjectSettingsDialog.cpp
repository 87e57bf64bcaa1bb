#include "ProjectSettingsDialog.h"

#include "InfoIcon.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QToolButton>

namespace {

// Shows every character of a password as "*", whatever the look's own sign.
class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QLabel* smallLabel(QWidget* parent, const QString& name, QPoint at, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

ProjectSettingsDialog::ProjectSettingsDialog(ProjectSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_settings(settings)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Projekteinstellungen"));
    setFixedSize(367, 245);
    setModal(true);

    StaticText1 = smallLabel(this, QStringLiteral("StaticText1"), {8, 7}, QStringLiteral("Projektauswahl"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(8, 24, 161, 21);
    StaticText3 = smallLabel(this, QStringLiteral("StaticText3"), {208, 27}, QStringLiteral("Anzahl der Projekte"));
    StaticText2 = new QLabel(QStringLiteral("1"), this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setGeometry(312, 26, 22, 18);
    StaticText2->setAlignment(Qt::AlignCenter);
    StaticText2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText2->setAutoFillBackground(true);
    QPalette white = StaticText2->palette();
    white.setColor(QPalette::Window, Qt::white);
    StaticText2->setPalette(white);
    QFont bold = StaticText2->font();
    bold.setBold(true);
    bold.setPointSize(10);
    StaticText2->setFont(bold);
    UpDown1 = new QWidget(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setGeometry(334, 26, 16, 18);
    upButton = new QToolButton(UpDown1);
    upButton->setArrowType(Qt::UpArrow);
    upButton->setGeometry(0, 0, 16, 9);
    downButton = new QToolButton(UpDown1);
    downButton->setArrowType(Qt::DownArrow);
    downButton->setGeometry(0, 9, 16, 9);

    smallLabel(this, QStringLiteral("StaticText4"), {8, 58}, QStringLiteral("Projektname:"));
    smallLabel(this, QStringLiteral("StaticText5"), {152, 58}, QStringLiteral("FTP-Serveradresse: (ftp.example.org)"));
    smallLabel(this, QStringLiteral("StaticText8"), {8, 106}, QStringLiteral("Benutzername (FTP-Server)"));
    smallLabel(this, QStringLiteral("StaticText6"), {152, 106}, QStringLiteral("Serververzeichnis: ( /name/ )"));
    smallLabel(this, QStringLiteral("StaticText9"), {8, 154}, QStringLiteral("Passwort (FTP-Server)"));
    smallLabel(this, QStringLiteral("StaticText7"), {152, 154}, QStringLiteral("Lokales Verzeichnis"));
    const QRect places[6] = {{8, 72, 129, 21}, {152, 72, 209, 21}, {152, 120, 209, 21},
                             {152, 168, 185, 21}, {8, 120, 129, 21}, {8, 168, 129, 22}};
    for (int f = 0; f < 6; ++f) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(f + 1));
        edit->setGeometry(places[f]);
        edit->installEventFilter(this);
        // Any change counts, typed or not (pasted, or filled in by assistive technology); the
        // window's own updates are kept out in refresh().
        connect(edit, &QLineEdit::textChanged, this, [this, f](const QString& text) {
            run([&] { m_settings.setField(static_cast<ProjectFile::Field>(f), text); });
        });
        m_edits[static_cast<size_t>(f)] = edit;
    }
    QLineEdit* password = m_edits[ProjectFile::Password];
    password->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    stars->setParent(password);
    password->setStyle(stars);
    QFont nine = password->font();
    nine.setPointSize(9);
    password->setFont(nine);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(336, 168, 25, 21);
    SpeedButton1->setText(QStringLiteral(". . ."));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 192, 193, 49);
    auto* image = new QLabel(GroupBox1);
    image->setPixmap(infoIcon());
    image->setGeometry(4, 13, 22, 22);
    auto* hint = new QLabel(QStringLiteral("Bevor ein neues Projekt angelegt\nwerden kann, muss das aktuelle\n"
                                           "mit \"Übernehmen\" gesichert werden!"),
                            GroupBox1);
    hint->setAlignment(Qt::AlignCenter);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    hint->setGeometry(28, 4, 162, 42);

    Button2 = new QPushButton(QStringLiteral("Schließen"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(208, 216, 75, 25);
    Button2->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("Übernehmen"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(288, 216, 75, 25);
    Button1->setAutoDefault(false);

    connect(ComboBox1, &QComboBox::activated, this, [this] { run([this] { ComboBox1Select(); }); });
    connect(upButton, &QToolButton::clicked, this, [this] { run([this] { UpDown1Click(+1); }); });
    connect(downButton, &QToolButton::clicked, this, [this] { run([this] { UpDown1Click(-1); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { run([this] { SpeedButton1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { run([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void ProjectSettingsDialog::ComboBox1Select()
{
    m_settings.selectProject(ComboBox1->currentIndex());
}

void ProjectSettingsDialog::UpDown1Click(int step)
{
    m_settings.stepCount(step);
}

void ProjectSettingsDialog::SpeedButton1Click()
{
    m_settings.chooseLocalDirectory();
}

void ProjectSettingsDialog::Edit1Click()
{
    m_settings.nameFieldClicked();
}

void ProjectSettingsDialog::Button1Click()
{
    m_settings.save();
}

void ProjectSettingsDialog::Button2Click()
{
    accept(); // done() tells the logic that the window closed
}

template <typename Steps> void ProjectSettingsDialog::run(Steps steps)
{
    steps();
    refresh();
}

void ProjectSettingsDialog::refresh()
{
    const ProjectSettings& s = m_settings;
    {
        QSignalBlocker block(ComboBox1);
        QStringList items;
        for (int i = 0; i < ComboBox1->count(); ++i)
            items << ComboBox1->itemText(i);
        if (items != s.comboItems) {
            ComboBox1->clear();
            ComboBox1->addItems(s.comboItems);
        }
        ComboBox1->setCurrentIndex(s.comboIndex);
    }
    StaticText2->setText(s.countText);
    for (size_t f = 0; f < 6; ++f)
        if (m_edits[f]->text() != s.fields[f]) {
            const QSignalBlocker block(m_edits[f]);
            m_edits[f]->setText(s.fields[f]);
        }
    UpDown1->setEnabled(s.upDownEnabled);
    upButton->setEnabled(s.upDownEnabled && s.upDownPosition < s.upDownMaximum);
    downButton->setEnabled(s.upDownEnabled && s.upDownPosition > s.upDownMinimum);
    Button2->setEnabled(s.button2Enabled);
}

void ProjectSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    refresh();
}

bool ProjectSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A click into any of the six fields counts, as into the first.
    if (event->type() == QEvent::MouseButtonPress)
        Edit1Click();
    return QDialog::eventFilter(watched, event);
}

void ProjectSettingsDialog::done(int result)
{
    // "Schließen", the close box and Escape all close the window and reload the main window's
    // project.
    hide();
    m_settings.close();
    QDialog::done(result);
}
