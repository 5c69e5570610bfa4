/*
 * Answers dialog calls at once from lists the test fills beforehand, so no call blocks on a user.
 * A call first records the text or request it was given; if it needs an answer, takeFirstOr then
 * removes the front entry of the matching list. Answers are therefore used up in call order: with
 * one confirmation scripted, a second MessageDlg returns No and adds its text to unexpected.
 */
#include "ScriptedDialogs.h"

namespace framesmith::testing {

namespace {

template <class Answer>
Answer takeFirstOr(QList<Answer>& answers, Answer cancelled, QStringList& unexpected, const QString& dialog) {
    // takeFirst requires a non-empty list, so the empty case has to return before it.
    if (answers.isEmpty()) {
        unexpected << dialog;
        return cancelled;
    }
    return answers.takeFirst();
}

} // namespace

void ScriptedDialogs::ShowMessage(QWidget*, const QString& text) {
    messages << text;
}

void ScriptedDialogs::ShowError(QWidget*, const QString& text) {
    errors << text;
}

ui::Answer ScriptedDialogs::MessageDlg(QWidget*, const QString& text) {
    confirmations << text;
    return takeFirstOr(confirmAnswers, ui::Answer::No, unexpected, QStringLiteral("confirmation: ") + text);
}

QString ScriptedDialogs::SelectDirectory(QWidget*, const QString& caption, const QString& startFolder) {
    directoryCaptions << caption;
    directoryStarts << startFolder;
    return takeFirstOr(directoryAnswers, QString(), unexpected, QStringLiteral("folder picker"));
}

QStringList ScriptedDialogs::OpenFiles(QWidget*, const ui::OpenFileRequest& request) {
    openRequests << request;
    // One entry of openAnswers is the whole selection for one call, so a cancelled dialog is an
    // empty list of files.
    return takeFirstOr(openAnswers, QStringList(), unexpected, QStringLiteral("open dialog"));
}

QString ScriptedDialogs::SaveFile(QWidget*, const ui::SaveFileRequest& request) {
    saveRequests << request;
    return takeFirstOr(saveAnswers, QString(), unexpected, QStringLiteral("save dialog"));
}

void ScriptedDialogs::ShowUnopenedLink(QWidget*, const QString& url) {
    unopenedLinks << url;
}

} // namespace framesmith::testing
