/*
 * Ties the main form's grid clicks and window closing to one set of download commands, created on
 * first use and kept for the form's lifetime.
 */
#include "app/mainUnit.h"

#include "download/closeSequence.h"
#include "download/downloadCommands.h"

DownloadCommands &T_mainForm::downloads()
{
    if (!m_downloads)
        m_downloads = std::make_shared<DownloadCommands>(*this);
    return *m_downloads;
}

void T_mainForm::AdvStringGridButtonClick(int ACol, int ARow)
{
    downloads().buttonClick(ACol, ARow);
}

void T_mainForm::FormClose(TCloseAction &Action)
{
    CloseWithActiveDownloads(downloads(), Action);
}
