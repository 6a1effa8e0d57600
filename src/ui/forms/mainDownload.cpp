#include "ui/forms/mainUnit.h"

#include "rules/site/linkResolution.h"
#include "ui/commands/closeSequence.h"
#include "ui/commands/downloadCommands.h"
#include "ui/commands/previewCommands.h"
#include "ui/commands/rowMenu.h"
#include "ui/widgets/resultGrid.h"

#include <QRadioButton>

DownloadCommands &T_mainForm::downloads()
{
    if (!m_downloads)
        m_downloads = std::make_shared<DownloadCommands>(*this);
    return *m_downloads;
}

RingtoneFormat T_mainForm::chosen_format() const
{
    return mp3HTMLRadioButton->isChecked() ? RingtoneFormat::Mp3 : RingtoneFormat::Iphone;
}

PreviewCommands &T_mainForm::previews()
{
    if (!m_previews)
        m_previews = std::make_shared<PreviewCommands>(*this);
    return *m_previews;
}

RowMenu &T_mainForm::rowMenu()
{
    if (!m_rowMenu)
        m_rowMenu = std::make_shared<RowMenu>(*this);
    return *m_rowMenu;
}

void T_mainForm::AdvStringGridButtonClick(int ACol, int ARow)
{
    // The caption of the clicked button chooses the command.
    if (downloads().isUnderWay(ARow))
        return;
    if (AdvStringGrid->buttonText(ACol, ARow) == ResultGrid::DownloadCaption)
        downloads().download(ACol, ARow);
    else
        rowMenu().play(ARow);
}

void T_mainForm::FormClose(TCloseAction &Action)
{
    // The search worker is still appending to the list, so it is not looked
    // at; no download can be active during a search, so nothing is lost.
    if (isSearching()) {
        Action = TCloseAction::caFree;
        return;
    }
    CloseWithActiveDownloads(downloads(), Action);
}
