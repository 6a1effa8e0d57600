/*
 * Plays one row's track inside the window through PreviewPlayer and marks that row's title cell
 * while it plays. preview() checks the row, builds a request from its record, stops any running
 * preview and checks for an audio output before recording m_row, marking the cell and starting the
 * player. The player's finished and failed reports both end in ended(), which unmarks the cell,
 * resets m_row to 0 and emits activeChanged(false). With m_row at 0, stop() and ended() do
 * nothing.
 */
#include "ui/commands/previewCommands.h"

#include "net/clientSetup.h"
#include "rules/tracks/resultList.h"
#include "ui/commands/downloadCommands.h"
#include "ui/forms/mainUnit.h"
#include "ui/widgets/resultGrid.h"

#include <QAudioDevice>
#include <QIcon>
#include <QMediaDevices>

namespace {
const QString PlayingDescription = QStringLiteral("Playing preview");
} // namespace

PreviewCommands::PreviewCommands(T_mainForm &form)
    : m_form(form), m_hasAudioOutput([] { return !QMediaDevices::audioOutputs().isEmpty(); })
{
    connect(&m_player, &PreviewPlayer::finished, this, &PreviewCommands::ended);
    connect(&m_player, &PreviewPlayer::failed, this, [this](const QString &notice) {
        ended();
        m_form.showNotice(notice);
    });
}

PreviewCommands::~PreviewCommands() = default;

void PreviewCommands::preview(int row)
{
    // During a search the list belongs to the search worker.
    if (m_form.isClosing() || m_form.isSearching() || row < 1 ||
        static_cast<size_t>(row) > ResultList.size())
        return;
    // Rows are 1-based: row 1 reads ResultList[0].
    const Tmp3 &record = ResultList[static_cast<size_t>(row - 1)];
    PreviewRequest request;
    // The format chosen now, as a download takes it.
    request.format = m_form.chosen_format();
    // Audiko rows go by their track page and the proxy; rows from other engines carry their file
    // address.
    if (record.engine == EngineAudiko) {
        request.trackPage = m_form.downloads().trackPage(row);
        const ProxyDecision decision = m_form.proxy_decision();
        if (decision.portInvalid)
            m_form.showNotice(QStringLiteral("Please, check proxy port"));
        request.proxy = decision.proxy;
    } else {
        request.fileUrl = record.url;
    }
    // Stopped before the output check, so the old preview ends even when the new one cannot start.
    stop();
    // Without an output the player would go through the track in silence,
    // its speaker mark promising sound: say so instead, and mark nothing.
    if (m_hasAudioOutput && !m_hasAudioOutput()) {
        m_form.showNotice(QStringLiteral("No audio output is available for the preview"));
        return;
    }
    m_row = row;
    mark(row, true);
    m_player.play(std::move(request));
    emit activeChanged(true);
}

void PreviewCommands::stop()
{
    if (!m_row)
        return;
    m_player.stop();
    ended();
}

void PreviewCommands::ended()
{
    if (!m_row)
        return;
    mark(m_row, false);
    m_row = 0;
    emit activeChanged(false);
}

void PreviewCommands::mark(int row, bool playing)
{
    ResultGrid &grid = *m_form.AdvStringGrid;
    grid.setCellIcon(ResultGrid::TitleColumn, row,
                     playing ? QIcon(QStringLiteral(":/icons/speaker.svg")) : QIcon());
    grid.setCellDetail(ResultGrid::TitleColumn, row, playing ? PlayingDescription : QString());
    // Unmarking also hands the row to the download commands to put its failure mark back.
    if (!playing)
        m_form.downloads().restoreFailureMark(row);
}
