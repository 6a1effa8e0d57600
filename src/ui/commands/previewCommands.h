#pragma once

#include "ui/desktop/previewPlayer.h"

#include <QObject>
#include <QString>

#include <functional>

class T_mainForm;

// The "Preview" command: a row's track played inside the window, resolved in
// the format chosen now, with nothing saved. One row plays at a time; its
// title cell shows a speaker and says "Playing preview". A preview is not a
// download: the close question and the search refusal never see it.
class PreviewCommands final : public QObject
{
    Q_OBJECT

public:
    explicit PreviewCommands(T_mainForm &form);
    ~PreviewCommands() override;
    PreviewCommands(const PreviewCommands &) = delete;
    PreviewCommands &operator=(const PreviewCommands &) = delete;

    // Stops the preview that plays and starts row's; nothing without a record.
    void preview(int row);
    // Stops the preview, if one plays.
    void stop();
    // The data row whose preview plays or is on its way; 0 when none.
    int previewRow() const { return m_row; }

    PreviewPlayer &player() { return m_player; }

    // Whether the desktop has an audio output to play on; asked before each
    // preview. The system's list of outputs unless set.
    void setAudioOutputCheck(std::function<bool()> check) { m_hasAudioOutput = std::move(check); }

signals:
    // A preview began, or the one that was under way ended.
    void activeChanged(bool active);

private:
    void ended();
    void mark(int row, bool playing);

    T_mainForm &m_form;
    PreviewPlayer m_player;
    std::function<bool()> m_hasAudioOutput;
    int m_row = 0;
};
