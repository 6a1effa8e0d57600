#pragma once

#include "media/ringtoneSelection.h"
#include "ui/commands/backgroundJob.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class SelectionPlayer;
class WaveformView;
struct Peak;
namespace RingtoneMaker {
struct Result;
}
namespace WaveformPeaks {
struct Result;
}

// What the editor works on and where its result goes.
struct RingtoneEditorSetup
{
    QString input;  // the track, a local audio file
    QString folder; // where the ringtone is saved
    RingtoneKind kind = RingtoneKind::Mp3;
    // The main window's notice line.
    std::function<void(const QString &)> notice;
};

// Cuts a ringtone from a track: its waveform with a selection, play the
// selection, fades, even loudness and the format, then save. Reading the
// track and saving run on threads of their own; the window never waits.
class RingtoneEditor final : public QDialog
{
    Q_OBJECT

public:
    explicit RingtoneEditor(RingtoneEditorSetup setup, QWidget *parent = nullptr);
    ~RingtoneEditor() override;

    WaveformView *waveform() const { return m_waveform; }
    QPushButton *saveButton() const { return m_save; }
    QComboBox *formatBox() const { return m_format; }
    // The line under the options: what the selection is, what went wrong, what was saved.
    QString statusText() const;
    QString lengthText() const;
    void setFades(double fadeIn, double fadeOut);
    void setEvenLoudness(bool on);
    bool isReading() const { return m_reading; }
    bool isSaving() const { return m_saving; }

    // Writes the ringtone; saved() or saveFailed() tells the end.
    void save();
    void togglePlay();
    // Closing gives up a save in progress; nothing of it stays.
    void reject() override;

signals:
    void trackRead(bool ok);
    void saved(const QString &path);
    void saveFailed(const QString &reason);

private:
    void buildLayout();
    void startReading();
    // A progress callback for a worker, moving the bar from 0 to 1.
    std::function<void(double)> progressReport();
    void readingStarted(qint64 expectedPeaks);
    void peaksArrived(qint64 firstPeak, const std::vector<Peak> &peaks);
    void readingEnded(const WaveformPeaks::Result &result);
    void saveEnded(const RingtoneMaker::Result &result);
    void selectionChanged();
    RingtoneKind kind() const;
    SelectionRequest request() const;
    void tell(const QString &text);

    RingtoneEditorSetup m_setup;
    WaveformView *m_waveform = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_times = nullptr;
    QLabel *m_limit = nullptr;
    QLabel *m_status = nullptr;
    QDoubleSpinBox *m_fadeIn = nullptr;
    QDoubleSpinBox *m_fadeOut = nullptr;
    QCheckBox *m_level = nullptr;
    QComboBox *m_format = nullptr;
    QPushButton *m_play = nullptr;
    QPushButton *m_save = nullptr;
    SelectionPlayer *m_player = nullptr;
    bool m_reading = false;
    bool m_saving = false;
    bool m_durationKnown = false;
    // Last: they end, and stop reporting, before the widgets above go.
    BackgroundJob m_reader;
    BackgroundJob m_saver;
};
