#pragma once

#include "ui/desktop/sessionBusConnector.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QMenu;
class QPoint;
class T_mainForm;
struct Tmp3;

// What a row offers besides its download: the popup menu of its actions,
// "play", the file manager on a finished file, the preview and the copied
// track link. The download lifecycle itself stays with DownloadCommands.
class RowMenu final : public QObject
{
    Q_OBJECT

public:
    explicit RowMenu(T_mainForm &form);
    ~RowMenu() override;
    RowMenu(const RowMenu &) = delete;
    RowMenu &operator=(const RowMenu &) = delete;

    // The row's actions in a popup menu at globalPos; it stays open while
    // events go on, and is replaced by the next one.
    void showRowMenu(int row, const QPoint &globalPos);
    QMenu *menu() const { return m_menu.get(); }

    // Opens a finished row's file with its associated program.
    void play(int row);
    // The file manager shows a finished row's file.
    void showInFolder(int row);
    // The ringtone editor on a finished row's file.
    void makeRingtone(int row);
    // The row's track played in the window; the preview stopped.
    void preview(int row);
    void stopPreview(int row);
    // The clipboard gets the address of row's track page.
    void copyTrackLink(int row);
    QString trackPageAddress(int row) const;

    // Where the file manager is asked; the session bus unless set.
    void setFileManagerBus(const QDBusConnection &bus) { m_fileManagerBus = bus; }

private:
    // False, with a notice, when the record's saved file has gone.
    bool fileStillThere(const Tmp3 &record);
    // The file manager asked on the bus already reached.
    void showFile(const QString &file);

    T_mainForm &m_form;
    std::unique_ptr<QMenu> m_menu;
    std::optional<QDBusConnection> m_fileManagerBus; // the session bus, reached on first use
    SessionBusConnector m_connector;
    QString m_waitingToShow; // the file to show once the bus is reached
};
