#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <memory>

class QProgressDialog;
class QWidget;

// The window that shows how far the update files have come. The update runs
// on the UI thread, so every change of the shown percentage lets pending
// events through for painting and for the Cancel button.
class UpdateProgressWindow
{
public:
    UpdateProgressWindow(qint64 totalBytes, QWidget *parent);
    ~UpdateProgressWindow();
    UpdateProgressWindow(const UpdateProgressWindow &) = delete;
    UpdateProgressWindow &operator=(const UpdateProgressWindow &) = delete;

    // Bytes of all files received so far.
    void setReceived(qint64 bytes);
    bool cancelled() const;

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    qint64 m_total;
    int m_shownPercent = -1;
    QElapsedTimer m_sinceEvents;
};
