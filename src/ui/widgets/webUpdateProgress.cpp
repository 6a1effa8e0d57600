/*
 * Shows a download as a percentage of a byte total in a progress dialog the object owns, and
 * reports whether Cancel was pressed. UpdateWindows creates these windows and asks the restart
 * question through a confirmation message box.
 */
#include "ui/widgets/webUpdateProgress.h"

#include "ui/widgets/messageBox.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>

UpdateProgressWindow::UpdateProgressWindow(qint64 totalBytes, QWidget *parent)
    : m_dialog(std::make_unique<QProgressDialog>(parent)), m_total(std::max<qint64>(totalBytes, 1))
{
    auto *bar = new QProgressBar(m_dialog.get());
    bar->setAccessibleName(QStringLiteral("Update download progress"));
    m_dialog->setBar(bar);
    m_dialog->setWindowTitle(QStringLiteral("Belvox"));
    m_dialog->setLabelText(QStringLiteral("Downloading the update ..."));
    m_dialog->setRange(0, 100);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // Zero minimum duration shows the dialog at once; with auto close and reset off, reaching 100
    // leaves the dialog and its cancelled state in place.
    m_dialog->setMinimumDuration(0);
    m_dialog->setValue(0);
    m_dialog->show();
    // Lets the window paint before the caller goes on with the download.
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

UpdateProgressWindow::~UpdateProgressWindow() = default;

void UpdateProgressWindow::setReceived(qint64 bytes)
{
    // 3500 of 10000 bytes gives 35; a value past the total is capped at 100.
    const int percent = static_cast<int>(std::clamp<qint64>(bytes * 100 / m_total, 0, 100));
    // Painting and Cancel get their turn when the bar moves or every 100 ms.
    if (percent == m_shownPercent && m_sinceEvents.isValid() && m_sinceEvents.elapsed() < 100)
        return;
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        m_dialog->setValue(percent);
    }
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

bool UpdateProgressWindow::cancelled() const
{
    return m_dialog->wasCanceled();
}

std::unique_ptr<UpdateProgress> UpdateWindows::showProgress(qint64 totalBytes)
{
    return std::make_unique<UpdateProgressWindow>(totalBytes, m_parent);
}

bool UpdateWindows::confirmRestart(const QString &question)
{
    return MessageBox::confirm(question, m_parent);
}
