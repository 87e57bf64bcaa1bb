#pragma once

#include <QDialog>

class FileSystem;
class QTextBrowser;

// The help window: the help pages from the doc folder beside the program.
class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    HelpWindow(FileSystem& fs, QString startDirectory, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    FileSystem& m_fs;
    QString m_startDirectory;
    QTextBrowser* m_browser;
};
