#include "ui/commands/closeSequence.h"

#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/resultList.h"
#include "ui/commands/downloadCommands.h"
#include "ui/forms/mainUnit.h"
#include "ui/forms/waitUnit.h"
#include "ui/widgets/messageBox.h"
#include "workers/downloadUnit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <memory>

void CloseWithActiveDownloads(DownloadCommands &downloads, TCloseAction &Action)
{
    Action = TCloseAction::caFree;
    if (downloads.refusingNewDownloads()) {
        // A close is already stopping the downloads; it closes the window itself.
        Action = TCloseAction::caNone;
        return;
    }
    if (NoActiveDownloads()) {
        // Nothing to lose: a track page still being read is simply dropped.
        downloads.cancelLookups();
        return;
    }
    if (!MessageBox::confirm(QString::fromLatin1(CloseConfirmationText), _mainForm)) {
        Action = TCloseAction::caNone;
        return;
    }

    downloads.refuseNewDownloads();
    if (_waitForm)
        _waitForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    for (size_t i = 0; i < ResultList.size(); ++i) {
        // Held here so the worker outlives its own command's clean-up.
        const std::shared_ptr<TDownloadThread> worker = ResultList[i].hThread;
        if (!worker)
            continue;
        downloads.stop(*worker);
        QFile::remove(worker->temporaryName());
        if (worker->completedTarget())
            QFile::remove(DownloadFileName::target(worker->path, worker->filename));
    }

    if (_waitForm)
        _waitForm->hide();
}
