#pragma once

#include <QDialog>

class QPlainTextEdit;

// The about window: product, version, the author's links, usage terms and disclaimer.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent);
    static QString usageTerms();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_usageTermsMemo;
};
