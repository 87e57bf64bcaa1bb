#pragma once

#include "MainView.h"

#include <QDialog>

class QPlainTextEdit;

// The hint window shown when the root of the local site holds no registry. It tells what the
// user chose; the program then does it.
class RegistryHintDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RegistryHintDialog(QWidget* parent);

    // Shows the window until it is closed; "Abbruch" and the close button are Cancel. The text
    // names the server folder that "HP neu Abgleichen" would fill.
    RegistryHintChoice ask(const QString& serverDirectory);

protected:
    void showEvent(QShowEvent* event) override;

private:
    RegistryHintChoice m_choice = RegistryHintChoice::Cancel;
    QString m_serverDirectory;
    QPlainTextEdit* m_explanationMemo;
};
