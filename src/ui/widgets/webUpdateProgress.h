#pragma once

#include "update/webUpdateUserInterface.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <memory>

class QProgressDialog;
class QWidget;

// The window that shows how far the update files have come. The update runs
// on the UI thread, so every change of the shown percentage lets pending
// events through for painting and for the Cancel button.
class UpdateProgressWindow final : public UpdateProgress
{
public:
    UpdateProgressWindow(qint64 totalBytes, QWidget *parent);
    ~UpdateProgressWindow() override;
    UpdateProgressWindow(const UpdateProgressWindow &) = delete;
    UpdateProgressWindow &operator=(const UpdateProgressWindow &) = delete;

    // Bytes of all files received so far.
    void setReceived(qint64 bytes) override;
    bool cancelled() const override;

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    qint64 m_total;
    int m_shownPercent = -1;
    QElapsedTimer m_sinceEvents;
};

// The update component's windows: the progress window above, and the restart
// question as a confirmation message box (which tests can answer).
class UpdateWindows final : public UpdateUserInterface
{
public:
    explicit UpdateWindows(QWidget *parent = nullptr) : m_parent(parent) {}

    std::unique_ptr<UpdateProgress> showProgress(qint64 totalBytes) override;
    bool confirmRestart(const QString &question) override;

private:
    QWidget *m_parent;
};
