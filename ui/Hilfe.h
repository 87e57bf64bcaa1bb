#pragma once

#include <QDialog>

class QTextBrowser;

// The help window: the help pages from the doc folder beside the program.
class TForm7 : public QDialog
{
    Q_OBJECT

public:
    TForm7(QString startDirectory, QWidget* parent);
    static QString helpFile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_startDirectory;
    QTextBrowser* WebBrowser1;
};
