/*
 * Takes the place of interactive dialogs: each call is recorded in a public list or counter, and
 * questions are answered from the front of the matching queue without waiting for a user. A test
 * installs the object, fills the queues, runs the program's code and then reads the records.
 */
#include "toolkit/ScriptedDialogs.h"
#include <QDialog>

void ScriptedDialogs::showModal(QDialog& window) {
    modals << window.objectName();
    window.show();
}

void ScriptedDialogs::message(const QString& text) {
    messages << text;
}

bool ScriptedDialogs::confirm(const QString& text) {
    confirmations << text;
    if (confirmAnswers.empty())
        return true;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::error(const QString& text) {
    errors << text;
}

QString ScriptedDialogs::openFile(const FileDialogOptions& options) {
    return answerFile(options);
}

QString ScriptedDialogs::saveFile(const FileDialogOptions& options) {
    return answerFile(options);
}

bool ScriptedDialogs::printerSetup() {
    ++printerSetups;
    if (printerSetupAnswers.empty())
        return true;
    const bool answer = printerSetupAnswers.front();
    printerSetupAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::startViewer(const QString& file) {
    viewed << file;
}

// Empties the records only; answers not yet used stay queued for later dialogs.
void ScriptedDialogs::clearRecords() {
    modals.clear();
    messages.clear();
    confirmations.clear();
    errors.clear();
    fileDialogs.clear();
    printerSetups = 0;
    viewed.clear();
}

// Open and save dialogs share one queue, so fileAnswers must follow the order in which dialogs of
// both kinds appear.
QString ScriptedDialogs::answerFile(const FileDialogOptions& options) {
    fileDialogs << options;
    if (fileAnswers.empty())
        return {};
    const QString chosen = fileAnswers.front();
    fileAnswers.pop_front();
    if (!chosen.isEmpty())
        enterFolderOf(chosen);
    return chosen;
}

ScriptedDialogs& installScriptedDialogs() {
    auto service = std::make_unique<ScriptedDialogs>();
    // Taken before the move, which leaves service empty; the reference is valid only while the
    // installed object lives.
    ScriptedDialogs& scripted = *service;
    setDialogs(std::move(service));
    return scripted;
}
