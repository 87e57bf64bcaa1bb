#pragma once

#include <QDialog>

class QPlainTextEdit;

// The naming hint window: the offending paths and the name rules.
class NamingHintDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NamingHintDialog(QWidget* parent);
    void setPaths(const QStringList& paths);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit *m_pathsMemo, *m_rulesMemo;
};
