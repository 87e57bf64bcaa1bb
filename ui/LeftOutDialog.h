#pragma once

#include <QDialog>

#include <functional>

class LeftOutEditor;
class QLabel;
class QPlainTextEdit;

// The window "Ausschlüsse": the patterns of .webkisteignore to edit, an explanation with
// examples, "Übernehmen" and "Schließen".
class LeftOutDialog : public QDialog
{
    Q_OBJECT

public:
    LeftOutDialog(LeftOutEditor& editor, QWidget* parent);

    // Shows the editor's text; run before every showing.
    void load();
    // Called after "Übernehmen" (the main window shows the status it leaves).
    std::function<void()> applied;

protected:
    void reject() override;

private:
    void onApplyClicked();

    LeftOutEditor& m_editor;
    QLabel* m_pathLabel;
    QPlainTextEdit *m_patternsEdit, *m_explanationMemo;
};
