/*
 * Shows the state held by ProjectSettings and passes the user's input back to it. Text changes,
 * the project choice and the buttons other than "Schließen" go through run(), which calls the
 * logic and then lets refresh() copy its state into the controls. Clicks into a field and closing
 * go to the logic without that refresh. The dialog decides nothing about the values itself, so a
 * value the logic corrects or refuses shows up in the controls right after the input. refresh()
 * blocks the signals of the controls it fills, which keeps its own updates from coming back as
 * input.
 */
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
    // The hint's result is the character code to draw, so returning '*' is enough. Every other
    // hint goes on to the underlying style, which keeps the field's look unchanged.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Makes a label at 90 percent of the inherited font size, for example 7.2 points from 8. The
// parent owns the label, so callers may ignore the returned pointer.
QLabel* smallLabel(QWidget* parent, const QString& name, QPoint at, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->move(at);
    // Must follow setFont(), because the size is computed from the text in the current font.
    label->adjustSize();
    return label;
}

} // namespace

// Only a reference to the settings is kept, so they must outlive the dialog. The controls get
// their real contents from refresh() when the window is shown.
ProjectSettingsDialog::ProjectSettingsDialog(ProjectSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_settings(settings)
{
    setObjectName(QStringLiteral("projectSettingsDialog"));
    setWindowTitle(QStringLiteral("Projekteinstellungen"));
    setFixedSize(367, 245);
    setModal(true);

    smallLabel(this, QStringLiteral("projectChoiceLabel"), {8, 7}, QStringLiteral("Projektauswahl"));
    m_projectChoice = new QComboBox(this);
    m_projectChoice->setObjectName(QStringLiteral("projectChoice"));
    m_projectChoice->setGeometry(8, 24, 161, 21);
    smallLabel(this, QStringLiteral("projectCountLabel"), {208, 27}, QStringLiteral("Anzahl der Projekte"));
    m_projectCount = new QLabel(QStringLiteral("1"), this);
    m_projectCount->setObjectName(QStringLiteral("projectCount"));
    m_projectCount->setGeometry(312, 26, 22, 18);
    m_projectCount->setAlignment(Qt::AlignCenter);
    m_projectCount->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_projectCount->setAutoFillBackground(true);
    QPalette white = m_projectCount->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_projectCount->setPalette(white);
    QFont bold = m_projectCount->font();
    bold.setBold(true);
    bold.setPointSize(10);
    m_projectCount->setFont(bold);
    // The two arrows share one container, each taking 9 of its 18 pixels in height. Disabling the
    // container disables both.
    m_projectCountStepper = new QWidget(this);
    m_projectCountStepper->setObjectName(QStringLiteral("projectCountStepper"));
    m_projectCountStepper->setGeometry(334, 26, 16, 18);
    m_countUpButton = new QToolButton(m_projectCountStepper);
    m_countUpButton->setArrowType(Qt::UpArrow);
    m_countUpButton->setGeometry(0, 0, 16, 9);
    m_countDownButton = new QToolButton(m_projectCountStepper);
    m_countDownButton->setArrowType(Qt::DownArrow);
    m_countDownButton->setGeometry(0, 9, 16, 9);

    smallLabel(this, QStringLiteral("projectNameLabel"), {8, 58}, QStringLiteral("Projektname:"));
    smallLabel(this, QStringLiteral("serverAddressLabel"), {152, 58}, QStringLiteral("FTP-Serveradresse: (ftp.example.org)"));
    smallLabel(this, QStringLiteral("userNameLabel"), {8, 106}, QStringLiteral("Benutzername (FTP-Server)"));
    smallLabel(this, QStringLiteral("serverDirectoryLabel"), {152, 106}, QStringLiteral("Serververzeichnis: ( /name/ )"));
    smallLabel(this, QStringLiteral("passwordLabel"), {8, 154}, QStringLiteral("Passwort (FTP-Server)"));
    smallLabel(this, QStringLiteral("localDirectoryLabel"), {152, 154}, QStringLiteral("Lokales Verzeichnis"));
    // The fields in the order of ProjectFile::Field.
    const struct
    {
        QString name;
        QRect geometry;
    } fields[] = {{QStringLiteral("projectNameField"), {8, 72, 129, 21}},
                  {QStringLiteral("serverAddressField"), {152, 72, 209, 21}},
                  {QStringLiteral("serverDirectoryField"), {152, 120, 209, 21}},
                  {QStringLiteral("localDirectoryField"), {152, 168, 185, 21}},
                  {QStringLiteral("userNameField"), {8, 120, 129, 21}},
                  {QStringLiteral("passwordField"), {8, 168, 129, 22}}};
    // Checks the number of rows only. Their order must be kept by hand, because the row index is
    // used below as the ProjectFile::Field value; swapping two rows would write the text of one
    // field into the other.
    static_assert(std::size(fields) == ProjectFile::kFieldCount);
    for (int f = 0; f < ProjectFile::kFieldCount; ++f) {
        auto* field = new QLineEdit(this);
        field->setObjectName(fields[f].name);
        field->setGeometry(fields[f].geometry);
        // Lets eventFilter() see the mouse presses, for which QLineEdit has no signal.
        field->installEventFilter(this);
        // Any change counts, typed or not (pasted, or filled in by assistive technology); the
        // window's own updates are kept out in refresh().
        connect(field, &QLineEdit::textChanged, this, [this, f](const QString& text) {
            // The index f is captured by value, since the loop variable is gone when the signal
            // fires. The steps run before the signal returns, so using text by reference is fine
            // here.
            run([&] { m_settings.setField(static_cast<ProjectFile::Field>(f), text); });
        });
        m_fields[static_cast<size_t>(f)] = field;
    }
    QLineEdit* password = m_fields[ProjectFile::Password];
    password->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    // setStyle() does not take ownership. As a child of the field the style is deleted together
    // with it.
    stars->setParent(password);
    password->setStyle(stars);
    QFont nine = password->font();
    nine.setPointSize(9);
    password->setFont(nine);
    m_chooseLocalDirectoryButton = new QToolButton(this);
    m_chooseLocalDirectoryButton->setObjectName(QStringLiteral("chooseLocalDirectoryButton"));
    m_chooseLocalDirectoryButton->setGeometry(336, 168, 25, 21);
    m_chooseLocalDirectoryButton->setText(QStringLiteral(". . ."));

    auto* saveHint = new QGroupBox(this);
    saveHint->setObjectName(QStringLiteral("saveHintGroup"));
    saveHint->setGeometry(8, 192, 193, 49);
    auto* image = new QLabel(saveHint);
    image->setPixmap(infoIcon());
    image->setGeometry(4, 13, 22, 22);
    auto* hint = new QLabel(QStringLiteral("Bevor ein neues Projekt angelegt\nwerden kann, muss das aktuelle\n"
                                           "mit \"Übernehmen\" gesichert werden!"),
                            saveHint);
    hint->setAlignment(Qt::AlignCenter);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    hint->setGeometry(28, 4, 162, 42);

    m_closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(208, 216, 75, 25);
    // Push buttons in a dialog are auto-default otherwise, and Enter in a text field would then
    // press one of them.
    m_closeButton->setAutoDefault(false);
    m_applyButton = new QPushButton(QStringLiteral("Übernehmen"), this);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setGeometry(288, 216, 75, 25);
    m_applyButton->setAutoDefault(false);

    // activated comes only from a choice by the user, not from setCurrentIndex(), and also when
    // the current entry is chosen again.
    connect(m_projectChoice, &QComboBox::activated, this, [this] { run([this] { onProjectChosen(); }); });
    connect(m_countUpButton, &QToolButton::clicked, this, [this] { run([this] { onProjectCountStepped(+1); }); });
    connect(m_countDownButton, &QToolButton::clicked, this, [this] { run([this] { onProjectCountStepped(-1); }); });
    connect(m_chooseLocalDirectoryButton, &QToolButton::clicked, this,
            [this] { run([this] { onChooseLocalDirectoryClicked(); }); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { run([this] { onApplyClicked(); }); });
    // Not wrapped in run(): the window is going away, and showEvent() refreshes it when it next
    // opens.
    connect(m_closeButton, &QPushButton::clicked, this, [this] { onCloseClicked(); });
}

void ProjectSettingsDialog::onProjectChosen()
{
    m_settings.selectProject(m_projectChoice->currentIndex());
}

void ProjectSettingsDialog::onProjectCountStepped(int step)
{
    m_settings.stepCount(step);
}

void ProjectSettingsDialog::onChooseLocalDirectoryClicked()
{
    m_settings.chooseLocalDirectory();
}

void ProjectSettingsDialog::onFieldClicked()
{
    m_settings.nameFieldClicked();
}

void ProjectSettingsDialog::onApplyClicked()
{
    m_settings.save();
}

void ProjectSettingsDialog::onCloseClicked()
{
    // Leads to the same done() as Escape and the close box, so the logic is told in one place.
    accept(); // done() tells the logic that the window closed
}

// Runs the steps to their end before refreshing, so the controls show the state after the change.
// Handlers that change the settings should go through here, or the window keeps showing old
// values.
template <typename Steps> void ProjectSettingsDialog::run(Steps steps)
{
    steps();
    refresh();
}

void ProjectSettingsDialog::refresh()
{
    const ProjectSettings& s = m_settings;
    {
        // Covers clearing, refilling and selecting, each of which can change the current index and
        // emit signals. The block ends with the inner scope.
        QSignalBlocker block(m_projectChoice);
        QStringList items;
        for (int i = 0; i < m_projectChoice->count(); ++i)
            items << m_projectChoice->itemText(i);
        // The list is rebuilt only when its entries differ; the index is set in either case,
        // because clear() drops the selection and the logic may have moved it.
        if (items != s.comboItems) {
            m_projectChoice->clear();
            m_projectChoice->addItems(s.comboItems);
        }
        m_projectChoice->setCurrentIndex(s.comboIndex);
    }
    m_projectCount->setText(s.countText);
    // Fields that already hold the right text are left alone. setText() puts the cursor at the
    // end, so writing on every refresh would make it jump while the user types in the middle of a
    // word.
    for (size_t f = 0; f < 6; ++f)
        if (m_fields[f]->text() != s.fields[f]) {
            // Without the block, setText() would emit textChanged and call setField() and
            // refresh() again from within this refresh.
            const QSignalBlocker block(m_fields[f]);
            m_fields[f]->setText(s.fields[f]);
        }
    m_projectCountStepper->setEnabled(s.upDownEnabled);
    // Each arrow is off at its end of the range. With a range of 1 to 5 and position 5, the upper
    // arrow is disabled and the lower one enabled.
    m_countUpButton->setEnabled(s.upDownEnabled && s.upDownPosition < s.upDownMaximum);
    m_countDownButton->setEnabled(s.upDownEnabled && s.upDownPosition > s.upDownMinimum);
    m_closeButton->setEnabled(s.button2Enabled);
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
        onFieldClicked();
    // The press is only observed: the base class does not consume it, so the field still gets the
    // focus and places its cursor.
    return QDialog::eventFilter(watched, event);
}

void ProjectSettingsDialog::done(int result)
{
    // "Schließen", the close box and Escape all close the window and reload the main window's
    // project.
    hide();
    // Called after hide(), so the window is already out of sight while the logic works, and before
    // the base class sets the result and emits finished().
    m_settings.close();
    QDialog::done(result);
}
