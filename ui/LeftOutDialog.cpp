/*
 * Edits the exclusion patterns as plain text on top of a LeftOutEditor, which holds the stored
 * text and decides about applying and closing. load() copies the editor's text into the window;
 * from there the user's version lives in the text field and is handed back by apply() or compared
 * in mayClose().
 */
#include "LeftOutDialog.h"

#include "LeftOutEditor.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

LeftOutDialog::LeftOutDialog(LeftOutEditor& editor, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_editor(editor)
{
    setObjectName(QStringLiteral("leftOutDialog"));
    setWindowTitle(QStringLiteral("Ausschlüsse"));
    setFixedSize(520, 520);
    setModal(true);

    m_pathLabel = new QLabel(this);
    m_pathLabel->setObjectName(QStringLiteral("pathLabel"));
    m_pathLabel->setGeometry(8, 8, 504, 17);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_patternsEdit = new QPlainTextEdit(this);
    m_patternsEdit->setObjectName(QStringLiteral("patternsEdit"));
    m_patternsEdit->setGeometry(8, 28, 504, 140);
    m_patternsEdit->setFont(fixed);
    m_patternsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control instead of entering a tab character into the patterns.
    m_patternsEdit->setTabChangesFocus(true);
    m_explanationMemo = new QPlainTextEdit(this);
    m_explanationMemo->setObjectName(QStringLiteral("explanationMemo"));
    m_explanationMemo->setGeometry(8, 176, 504, 304);
    m_explanationMemo->setReadOnly(true);
    m_explanationMemo->setFont(fixed);
    m_explanationMemo->setPlainText(LeftOutEditor::explanation());
    QPalette palette = m_explanationMemo->palette();
    // The window's own background marks the explanation as text to read, in contrast to the field
    // above.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_explanationMemo->setPalette(palette);

    auto* apply = new QPushButton(QStringLiteral("Übernehmen"), this);
    apply->setObjectName(QStringLiteral("applyButton"));
    apply->setGeometry(356, 488, 75, 25);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(437, 488, 75, 25);
    connect(apply, &QPushButton::clicked, this, [this] { onApplyClicked(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

void LeftOutDialog::load()
{
    m_pathLabel->setText(m_editor.filePath);
    // setPlainText() also drops the undo history and the modified mark, so nothing of an earlier
    // showing is left.
    m_patternsEdit->setPlainText(m_editor.text);
    m_patternsEdit->setFocus();
}

void LeftOutDialog::onApplyClicked()
{
    // The modified mark is cleared only when the editor accepted the text. The callback below runs
    // in both cases, so that a refusal can be shown as well.
    if (m_editor.apply(m_patternsEdit->toPlainText()))
        m_patternsEdit->document()->setModified(false);
    // Calling an empty std::function throws, and the owner may leave this one unset.
    if (applied)
        applied();
}

// "Schließen", Escape and the close box alike: edits not taken over are not lost unasked.
void LeftOutDialog::reject()
{
    // While the editor answers false the window stays open with the text untouched.
    if (m_editor.mayClose(m_patternsEdit->toPlainText()))
        QDialog::reject();
}
