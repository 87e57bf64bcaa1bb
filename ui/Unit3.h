#pragma once

#include <QDialog>

class MainController;
class QPlainTextEdit;

// The hint window shown when the root of the local site holds no registry.
class TForm3 : public QDialog
{
    Q_OBJECT

public:
    TForm3(MainController& controller, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    MainController& m_controller;
    QPlainTextEdit* Memo1;
};
