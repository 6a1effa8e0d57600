#include "ui/forms/mainUnit.h"

#include "net/httpClient.h"
#include "rules/site/textRules.h"
#include "rules/tracks/resultList.h"
#include "ui/commands/downloadBatchNotice.h"
#include "ui/commands/previewCommands.h"
#include "ui/forms/waitUnit.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/messageBox.h"
#include "ui/widgets/resultGrid.h"
#include "workers/apiAudikoGet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <chrono>
#include <future>

namespace {

constexpr int MinimumQueryLength = 3;
// Exit code of the search wait when the worker has finished; any other code
// means the application is leaving.
constexpr int WorkerFinished = 1;

} // namespace

void T_mainForm::ShowSearchFailure(const QString &text)
{
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    QMetaObject::invokeMethod(
        qApp,
        [text, closed] {
            // A plain box with no owner: the worker's report is not tied to a window.
            MessageBox::errorWithoutIcon(text);
            closed->set_value();
        },
        Qt::QueuedConnection);
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (TapiAudikoGetThread::Stopping())
            return;
    }
}

bool T_mainForm::isSearching() const
{
    return m_searching && !SearchDone.load(std::memory_order_acquire);
}

void T_mainForm::SearchAdvGlowButtonClick()
{
    if (!NoActiveDownloads()) {
        MessageBox::error(QStringLiteral("Please wait until all active downloads are done"), this);
        return;
    }
    RunSearch();
}

void T_mainForm::RunSearch()
{
    const QString query = TextRules::trimmed(LinkAdvEdit->text());
    if (query.size() < MinimumQueryLength) {
        MessageBox::error(QStringLiteral("Search query must be at least 3 characters long, sorry."),
                          this);
        return;
    }
    QEventLoop wait;
    SearchReport report;
    const std::shared_ptr<RequestCancel> cancel = startSearch(query, wait, report);
    if (!waitForSearch(wait, report))
        return; // the window has gone: late results are discarded
    showSearchOutcome(cancel->requested(), report);
}

std::shared_ptr<RequestCancel> T_mainForm::startSearch(const QString &query, QEventLoop &wait,
                                                       SearchReport &report)
{
    // The rows are about to change under the preview.
    previews().stop();
    LockControls();
    ResultList.clear();
    SearchDone.store(false, std::memory_order_release);
    // Set before the worker starts: the events processed below may already
    // bring a close, which must then leave the list to the worker.
    m_searching = true;

    // Decided here on the UI thread: the worker never reads the dialog.
    std::optional<HttpProxy> proxy = proxy_in_effect();

    QPointer<QEventLoop> waitGuard(&wait);
    SearchReport *reportTo = &report; // lives as long as the wait loop
    auto worker = std::make_unique<TapiAudikoGetThread>();
    worker->query = query;
    worker->proxy = std::move(proxy);
    worker->showError = ShowSearchFailure;
    auto cancel = std::make_shared<RequestCancel>();
    worker->cancel = cancel;
    m_searchCancel = cancel;
    // Called from the worker's own Execute, so the worker is still there to
    // be asked why its pages failed; the answer travels with the wake-up.
    worker->onFinished = [waitGuard, reportTo, searcher = worker.get()] {
        QMetaObject::invokeMethod(
            qApp,
            [waitGuard, reportTo, first = searcher->firstPageFailure(),
             later = searcher->laterPageFailure()] {
                if (!waitGuard)
                    return;
                reportTo->firstPageFailure = first;
                reportTo->laterPageFailure = later;
                reportTo->arrived = true;
                waitGuard->exit(WorkerFinished);
            },
            Qt::QueuedConnection);
    };
    TapiAudikoGetThread::Start(std::move(worker));

    QCoreApplication::processEvents();
    if (_waitForm) {
        _waitForm->setCancellable(true);
        connect(_waitForm, &T_waitForm::cancelRequested, &wait, [this] { CancelSearch(); });
        _waitForm->show();
    }
    m_cancelSearchKey->setEnabled(true);
    return cancel;
}

bool T_mainForm::waitForSearch(QEventLoop &wait, const SearchReport &report)
{
    m_searchLoop = &wait;
    bool abandoned = false;
    // The report comes after the worker's done flag, with the reasons.
    while (!report.arrived && !abandoned)
        abandoned = m_closing || wait.exec() != WorkerFinished;
    m_searchLoop = nullptr;
    m_searchCancel.reset();
    m_cancelSearchKey->setEnabled(false);
    if (_waitForm)
        _waitForm->setCancellable(false);
    if (abandoned || m_closing)
        return false;
    m_searching = false;
    return true;
}

void T_mainForm::showSearchOutcome(bool cancelled, const SearchReport &report)
{
    if (_waitForm)
        _waitForm->hide();
    QCoreApplication::processEvents();

    // Offline must not read as "no such song": the reason goes above the grid.
    if (!report.firstPageFailure.isEmpty())
        showNotice(QStringLiteral("The ringtone site could not be reached: ") +
                   report.firstPageFailure);
    else if (!report.laterPageFailure.isEmpty())
        showNotice(QStringLiteral("The search stopped early (%1); showing the %2 tracks found")
                       .arg(report.laterPageFailure)
                       .arg(ResultList.size()));
    if (ResultList.empty()) {
        // A user who stopped the search knows why nothing shows.
        if (!cancelled)
            MessageBox::information(QStringLiteral("Sorry, nothing found."), this);
    } else {
        SortResults();
        ShowResults();
    }
    UnlockControls();
    // The next key goes where it is wanted: the rows found, or the query to retype.
    if (ResultList.empty()) {
        LinkAdvEdit->setFocus(Qt::OtherFocusReason);
        LinkAdvEdit->selectAll();
    } else {
        AdvStringGrid->setCurrentIndex(AdvStringGrid->model()->index(0, ResultGrid::TitleColumn));
        AdvStringGrid->selectRow(0);
        AdvStringGrid->setFocus(Qt::OtherFocusReason);
    }
}

void T_mainForm::CancelSearch()
{
    if (m_searchCancel)
        m_searchCancel->cancel();
}

void T_mainForm::LockControls()
{
    LinkAdvEdit->setEnabled(false);
    SearchAdvGlowButton->setEnabled(false);
    SettingsAdvGlowButton->setEnabled(false);
    SaveAdvDirectoryEdit->setEnabled(false);
    for (int row = 1; row < AdvStringGrid->rowCount(); ++row)
        AdvStringGrid->clearRow(row);
    AdvStringGrid->setRowCount(10);
    if (m_batchNotice)
        m_batchNotice->gridEmptied();
}

void T_mainForm::UnlockControls()
{
    LinkAdvEdit->setEnabled(true);
    SearchAdvGlowButton->setEnabled(true);
    SettingsAdvGlowButton->setEnabled(true);
    SaveAdvDirectoryEdit->setEnabled(true);
}

void T_mainForm::ShowResults()
{
    const int n = static_cast<int>(ResultList.size());
    if (n >= 1) {
        if (AdvStringGrid->rowCount() != n + 1)
            AdvStringGrid->setRowCount(n + 1);
        for (int i = 0; i < n; ++i) {
            const Tmp3 &record = ResultList[static_cast<size_t>(i)];
            const int row = i + 1;
            AdvStringGrid->setCell(0, row, record.artist + QStringLiteral(" --- ") + record.title);
            AdvStringGrid->addButton(ResultGrid::StatusColumn, row, ResultGrid::DownloadButtonWidth,
                                     ResultGrid::ButtonHeight, ResultGrid::DownloadCaption);
        }
    }
    AdvStringGrid->setGridColumnWidth(0, 550);
    AdvStringGrid->setGridColumnWidth(1, 100);
}

QColor T_mainForm::AdvStringGridGetCellColor(int ARow, int /*ACol*/) const
{
    return ARow % 2 == 0 ? QColor(0xD3, 0xD3, 0xD3) : QColor(Qt::white);
}
