/*
 * Opens ringtone editors from the main window. buildRingtoneShortcut() must run for Ctrl+R to open
 * a file dialog. makeRingtone() starts a RingtoneEditor on a path, with the download folder and
 * the chosen format.
 */
#include "ui/forms/mainUnit.h"

#include "media/ringtoneSelection.h"
#include "rules/site/linkResolution.h"
#include "ui/forms/ringtoneEditor.h"
#include "ui/widgets/directoryEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QShortcut>

const QKeySequence T_mainForm::MakeRingtoneFromFileKey(Qt::CTRL | Qt::Key_R);

void T_mainForm::buildRingtoneShortcut()
{
    auto *key = new QShortcut(MakeRingtoneFromFileKey, this);
    connect(key, &QShortcut::activated, this, [this] { makeRingtoneFromFile(); });
}

RingtoneEditor *T_mainForm::makeRingtone(const QString &path)
{
    // If the path is not a regular file, a notice is shown instead and the caller gets nullptr.
    if (!QFileInfo(path).isFile()) {
        showNotice(QStringLiteral("%1 is no longer in the download folder")
                       .arg(QFileInfo(path).fileName()));
        return nullptr;
    }
    RingtoneEditorSetup setup;
    setup.input = path;
    setup.folder = SaveAdvDirectoryEdit->text();
    // The Iphone format gives M4r, and any other choice gives Mp3.
    setup.kind = chosen_format() == RingtoneFormat::Iphone ? RingtoneKind::M4r : RingtoneKind::Mp3;
    setup.notice = [this](const QString &text) { showNotice(text); };
    auto *editor = new RingtoneEditor(std::move(setup), this);
    // The window owns the editor, but each editor is freed when it closes rather than when the
    // window goes.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
    return editor;
}

void T_mainForm::makeRingtoneFromFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Make ringtone from a file"), SaveAdvDirectoryEdit->text(),
        QStringLiteral("Audio files (*.mp3 *.m4a *.aac *.ogg *.opus *.flac *.wav);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        makeRingtone(path);
}
