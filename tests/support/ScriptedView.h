#pragma once

#include "MainView.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// A view that answers the program's questions from a script: queued answers for message boxes
// (else the default button), queued folders and files to save to, and actions for the modal
// windows.
class ScriptedView : public MainView
{
public:
    QList<Message::Box> asked;
    QList<Message::Button> answers;
    QList<std::optional<QString>> folders;
    QStringList folderCaptions;
    QList<std::optional<QString>> saveFiles;
    QStringList saveFilters;
    std::function<void()> onRegistryHint, onNamingHint, onProjectSettings, onProcessEvents;
    // Called as a question comes, before it is answered.
    std::function<void(const Message::Box&)> onAsk;
    int registryHintShown = 0, namingHintShown = 0, settingsShown = 0, transferLogShown = 0;
    int aboutShown = 0, helpShown = 0, closed = 0, eventsProcessed = 0, leftOutShown = 0;

    void processEvents() override
    {
        ++eventsProcessed;
        if (onProcessEvents)
            onProcessEvents();
    }
    Message::Button ask(const Message::Box& box) override
    {
        asked.append(box);
        if (onAsk)
            onAsk(box);
        return answers.isEmpty() ? box.defaultButton : answers.takeFirst();
    }
    std::optional<QString> chooseFolder(const FolderChoice& choice) override
    {
        folderCaptions.append(choice.caption.isEmpty() ? choice.instruction : choice.caption);
        return folders.isEmpty() ? std::nullopt : folders.takeFirst();
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString& filter) override
    {
        saveFilters.append(filter);
        return saveFiles.isEmpty() ? std::nullopt : saveFiles.takeFirst();
    }
    // What the hint window of a missing registry answers, in turn; Cancel when none is left.
    QList<RegistryHintChoice> hintChoices;
    RegistryHintChoice showRegistryHint() override
    {
        ++registryHintShown;
        if (onRegistryHint)
            onRegistryHint();
        return hintChoices.isEmpty() ? RegistryHintChoice::Cancel : hintChoices.takeFirst();
    }
    void showNamingHint() override
    {
        ++namingHintShown;
        if (onNamingHint)
            onNamingHint();
    }
    void showProjectSettings() override
    {
        ++settingsShown;
        if (onProjectSettings)
            onProjectSettings();
    }
    void showAbout() override { ++aboutShown; }
    void showLeftOut() override { ++leftOutShown; }
    void showTransferLog() override { ++transferLogShown; }
    void showHelp() override { ++helpShown; }
    void closeMainWindow() override { ++closed; }

    QStringList askedTexts() const
    {
        QStringList texts;
        for (const Message::Box& box : asked)
            texts << box.text;
        return texts;
    }
};
