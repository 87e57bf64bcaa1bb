#pragma once

#include <QDialog>

class MainController;
class QPlainTextEdit;

// The FTP log window: the protocol and the error list.
class TransferLogWindow : public QDialog
{
    Q_OBJECT

public:
    TransferLogWindow(MainController& controller, QWidget* parent);
    // Shows lines added since the last call; shows everything anew after lines were removed.
    void refresh();
    std::function<void()> changed;

protected:
    void showEvent(QShowEvent* event) override;

private:
    MainController& m_controller;
    QPlainTextEdit *m_protocolView, *m_errorsView;
    quint64 m_generation = ~0ull;
    qsizetype m_protocolShown = 0, m_errorsShown = 0;
};
