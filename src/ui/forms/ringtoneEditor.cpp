/*
 * Runs a dialog that reads an audio file's waveform on one background worker, lets the user pick a
 * span with fades, even loudness and a format, plays that span, and saves it as a ringtone on a
 * second worker. Both workers report through queued invocations, so every widget changes on the UI
 * thread. The m_reading and m_saving flags hold off selection checks, playing and saving; reading
 * starts in the constructor, and Save turns on only after reading ends and RingtoneRules::select
 * accepts the request. Closing stops the player and cancels both workers.
 */
#include "ui/forms/ringtoneEditor.h"

#include "media/mediaTime.h"
#include "media/ringtoneMaker.h"
#include "media/ringtoneNaming.h"
#include "media/waveformPeaks.h"
#include "ui/desktop/selectionPlayer.h"
#include "ui/widgets/waveformMarker.h"
#include "ui/widgets/waveformView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

// Progress arrives as a fraction of one and is scaled to percent: 0.37 becomes 37.
constexpr int PercentScale = 100;

// Each box ranges from zero to the longest fade the rules allow, in tenths of a second.
QDoubleSpinBox *fadeBox(double value, const QString &name, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(0, RingtoneRules::LongestFadeSeconds);
    box->setSingleStep(0.1);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" s"));
    box->setValue(value);
    box->setAccessibleName(name);
    return box;
}

} // namespace

RingtoneEditor::RingtoneEditor(RingtoneEditorSetup setup, QWidget *parent)
    : QDialog(parent), m_setup(std::move(setup))
{
    setWindowTitle(QStringLiteral("Make ringtone - %1").arg(QFileInfo(m_setup.input).fileName()));
    buildLayout();
    // Created after buildLayout because its connections need m_waveform and m_play to exist.
    m_player = new SelectionPlayer(this);
    connect(m_player, &SelectionPlayer::positionChanged, m_waveform,
            &WaveformView::setPlayPosition);
    connect(m_player, &SelectionPlayer::stopped, this, [this] {
        // Any end of playback clears the play position and restores the button label.
        m_waveform->setPlayPosition(-1);
        m_play->setText(QStringLiteral("Play selection"));
    });
    connect(m_player, &SelectionPlayer::failed, this, &RingtoneEditor::tell);
    // Called last, since the worker's reports write to the waveform, progress bar and buttons
    // built above.
    startReading();
}

RingtoneEditor::~RingtoneEditor() = default;

void RingtoneEditor::buildLayout()
{
    auto *layout = new QVBoxLayout(this);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, PercentScale);
    m_progress->setAccessibleName(QStringLiteral("Reading the track"));
    m_progress->setFormat(QStringLiteral("Reading the track… %p%"));
    layout->addWidget(m_progress);

    m_waveform = new WaveformView(this);
    m_waveform->setMinimumSize(640, 180);
    layout->addWidget(m_waveform, 1);
    connect(m_waveform, &WaveformView::selectionChanged, this, &RingtoneEditor::selectionChanged);
    connect(m_waveform, &WaveformView::playToggleRequested, this, &RingtoneEditor::togglePlay);

    auto *timesRow = new QHBoxLayout;
    m_times = new QLabel(this);
    // Plain text, so the shown times are never read as markup.
    m_times->setTextFormat(Qt::PlainText);
    m_limit = new QLabel(
        QStringLiteral("An iPhone ringtone is at most %1 s").arg(RingtoneRules::IphoneLimitSeconds),
        this);
    auto *zoomOut = new QToolButton(this);
    zoomOut->setText(QStringLiteral("−"));
    zoomOut->setAccessibleName(QStringLiteral("Zoom out"));
    connect(zoomOut, &QToolButton::clicked, m_waveform, &WaveformView::zoomOut);
    auto *zoomIn = new QToolButton(this);
    zoomIn->setText(QStringLiteral("+"));
    zoomIn->setAccessibleName(QStringLiteral("Zoom in"));
    connect(zoomIn, &QToolButton::clicked, m_waveform, &WaveformView::zoomIn);
    timesRow->addWidget(m_times);
    timesRow->addWidget(m_limit);
    timesRow->addStretch();
    timesRow->addWidget(zoomOut);
    timesRow->addWidget(zoomIn);
    layout->addLayout(timesRow);

    auto *options = new QHBoxLayout;
    m_fadeIn = fadeBox(0.5, QStringLiteral("Fade in"), this);
    m_fadeOut = fadeBox(1.0, QStringLiteral("Fade out"), this);
    auto *fadeInLabel = new QLabel(QStringLiteral("Fade in"), this);
    fadeInLabel->setBuddy(m_fadeIn);
    auto *fadeOutLabel = new QLabel(QStringLiteral("Fade out"), this);
    fadeOutLabel->setBuddy(m_fadeOut);
    m_level = new QCheckBox(QStringLiteral("Even loudness"), this);
    m_level->setChecked(true);
    m_format = new QComboBox(this);
    m_format->setAccessibleName(QStringLiteral("Format"));
    m_format->addItem(QStringLiteral(".mp3"), int(RingtoneKind::Mp3));
    m_format->addItem(QStringLiteral("iPhone .m4r"), int(RingtoneKind::M4r));
    m_format->setCurrentIndex(m_setup.kind == RingtoneKind::M4r ? 1 : 0);
    // The casts give the initializer list a single element type.
    for (QWidget *widget : {static_cast<QWidget *>(fadeInLabel), static_cast<QWidget *>(m_fadeIn),
                            static_cast<QWidget *>(fadeOutLabel), static_cast<QWidget *>(m_fadeOut),
                            static_cast<QWidget *>(m_level), static_cast<QWidget *>(m_format)})
        options->addWidget(widget);
    options->addStretch();
    layout->addLayout(options);
    connect(m_fadeIn, &QDoubleSpinBox::valueChanged, this, &RingtoneEditor::selectionChanged);
    connect(m_fadeOut, &QDoubleSpinBox::valueChanged, this, &RingtoneEditor::selectionChanged);
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        // For .m4r the selection is capped at the iPhone limit; .mp3 passes 0.
        m_waveform->setMaximumSelection(
            kind() == RingtoneKind::M4r ? RingtoneRules::IphoneLimitSeconds : 0);
        selectionChanged();
    });

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    m_play = new QPushButton(QStringLiteral("Play selection"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(m_play, &QPushButton::clicked, this, &RingtoneEditor::togglePlay);
    connect(m_save, &QPushButton::clicked, this, &RingtoneEditor::save);
    connect(close, &QPushButton::clicked, this, &RingtoneEditor::reject);
    buttons->addWidget(m_play);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Needed because setCurrentIndex above ran before the format handler was connected, so that
    // handler never ran for the starting format.
    m_waveform->setMaximumSelection(kind() == RingtoneKind::M4r ? RingtoneRules::IphoneLimitSeconds
                                                                : 0);
    // The start marker takes focus first, ready for the keyboard.
    m_waveform->startMarker()->setFocus();
}

void RingtoneEditor::startReading()
{
    // Play and Save stay off until readingEnded.
    m_reading = true;
    m_play->setEnabled(false);
    m_save->setEnabled(false);
    tell(QStringLiteral("Reading the track…"));
    // Copied so the worker never reads m_setup.
    const QString input = m_setup.input;
    // The lambda runs on the reader's thread; each report is queued onto the UI thread.
    m_reader.start([this, input](const std::atomic<bool> &cancelled) {
        WaveformPeaks::Reports reports;
        reports.started = [this](std::int64_t expected) {
            QMetaObject::invokeMethod(
                this, [this, expected] { readingStarted(expected); }, Qt::QueuedConnection);
        };
        reports.chunk = [this](std::int64_t first, const std::vector<Peak> &peaks) {
            QMetaObject::invokeMethod(
                this, [this, first, peaks] { peaksArrived(first, peaks); }, Qt::QueuedConnection);
        };
        reports.progress = progressReport();
        // Passing the cancelled flag lets reject end the scan early.
        WaveformPeaks::Result result = WaveformPeaks::scan(input, reports, &cancelled);
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { readingEnded(result); },
            Qt::QueuedConnection);
    });
}

// Reading and saving both use this, so the same bar shows either one's progress.
std::function<void(double)> RingtoneEditor::progressReport()
{
    // Called on the worker's thread: the bar moves on the UI thread.
    return [this](double fraction) {
        QMetaObject::invokeMethod(
            this,
            [this, fraction] { m_progress->setValue(static_cast<int>(fraction * PercentScale)); },
            Qt::QueuedConnection);
    };
}

void RingtoneEditor::readingStarted(qint64 expectedPeaks)
{
    if (expectedPeaks <= 0)
        return; // the length shows once the whole track is read
    // Duration is the expected peak count over the peak rate; the first selection runs from 0 to
    // the shorter of that duration and the default ringtone length.
    const double duration = double(expectedPeaks) / WaveformPeaks::DefaultPeaksPerSecond;
    m_durationKnown = true;
    m_waveform->reset(duration, WaveformPeaks::DefaultPeaksPerSecond, 0,
                      std::min(duration, RingtoneRules::DefaultLengthSeconds));
}

void RingtoneEditor::peaksArrived(qint64, const std::vector<Peak> &peaks)
{
    // Chunks that arrive before a duration is known are dropped; readingEnded then finds the
    // duration unknown and draws every peak from the result.
    if (m_durationKnown)
        m_waveform->appendPeaks(peaks);
}

void RingtoneEditor::readingEnded(const WaveformPeaks::Result &result)
{
    m_reading = false;
    m_progress->hide();
    if (!result.ok) {
        // A zero-length waveform leaves Save and Play off, as startReading set them.
        m_waveform->reset(0, 1, 0, 0);
        const QString reason = QStringLiteral("%1 cannot be read: %2")
                                   .arg(QFileInfo(m_setup.input).fileName(), result.error);
        tell(reason);
        if (m_setup.notice)
            m_setup.notice(reason);
        emit trackRead(false);
        return;
    }
    // The file's stated length may differ from what decoding found: the
    // decoded audio is what is cut. When they agree, the peaks streamed in
    // already stand, with the zoom and the selection made meanwhile.
    const int perSecond = WaveformPeaks::DefaultPeaksPerSecond;
    // The two lengths count as equal when they differ by less than one peak interval.
    const bool streamed = m_durationKnown && std::abs(m_waveform->duration() -
                                                      result.durationSeconds) < 1.0 / perSecond;
    if (!streamed) {
        // When a stated duration was shown, the user's selection carries over to the decoded
        // length; otherwise the default span is used.
        const double start = m_durationKnown ? m_waveform->selectionStart() : 0;
        const double end =
            m_durationKnown ? m_waveform->selectionEnd()
                            : std::min(result.durationSeconds, RingtoneRules::DefaultLengthSeconds);
        m_waveform->reset(result.durationSeconds, perSecond, start, end);
        m_waveform->appendPeaks(result.peaks);
    }
    m_durationKnown = true;
    m_play->setEnabled(true);
    // Runs after m_reading is cleared, so the selection is now checked and Save may turn on.
    selectionChanged();
    emit trackRead(true);
}

RingtoneKind RingtoneEditor::kind() const
{
    // The format is stored as each combo item's integer data.
    return RingtoneKind(m_format->currentData().toInt());
}

SelectionRequest RingtoneEditor::request() const
{
    SelectionRequest request;
    request.start = m_waveform->selectionStart();
    request.end = m_waveform->selectionEnd();
    request.fadeIn = m_fadeIn->value();
    request.fadeOut = m_fadeOut->value();
    request.kind = kind();
    return request;
}

void RingtoneEditor::selectionChanged()
{
    const double start = m_waveform->selectionStart();
    const double end = m_waveform->selectionEnd();
    m_times->setText(
        QStringLiteral("Start %1   End %2   Length %3")
            .arg(MediaTime::format(start), MediaTime::format(end), MediaTime::format(end - start)));
    m_times->setAccessibleName(m_times->text());
    // The iPhone limit note shows only for .m4r.
    m_limit->setVisible(kind() == RingtoneKind::M4r);
    // Times update at once, but checks wait until no read or save is running.
    if (m_reading || m_saving)
        return;
    const auto selection = RingtoneRules::select(request(), m_waveform->duration());
    if (const auto *refusal = std::get_if<SelectionRefusal>(&selection)) {
        m_save->setEnabled(false);
        tell(refusal->message);
    } else {
        // Even an accepted selection needs a nonzero duration, which a failed read leaves at zero.
        m_save->setEnabled(m_waveform->duration() > 0);
        tell(QString());
    }
}

void RingtoneEditor::togglePlay()
{
    if (m_reading)
        return;
    if (m_player->isPlaying()) {
        m_player->stop();
        return;
    }
    // The label changes to Stop only when play reports that it started.
    if (m_player->play(m_setup.input, m_waveform->selectionStart(), m_waveform->selectionEnd()))
        m_play->setText(QStringLiteral("Stop"));
}

void RingtoneEditor::save()
{
    if (m_reading || m_saving)
        return;
    // Playback stops before saving starts.
    m_player->stop();
    RingtoneMaker::Request job;
    job.input = m_setup.input;
    job.selection = request();
    job.level = m_level->isChecked();
    job.folder = m_setup.folder;
    m_saving = true;
    m_save->setEnabled(false);
    m_progress->setFormat(QStringLiteral("Saving… %p%"));
    m_progress->setAccessibleName(QStringLiteral("Saving the ringtone"));
    m_progress->setValue(0);
    m_progress->show();
    tell(QStringLiteral("Saving…"));
    // The job is copied into the worker; mutable lets the worker set cancel and progress on its
    // copy.
    m_saver.start([this, job](const std::atomic<bool> &cancelled) mutable {
        // reject's m_saver.cancel sets this flag to abandon the save.
        job.cancel = &cancelled;
        job.progress = progressReport();
        RingtoneMaker::Result result = RingtoneMaker::make(job);
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { saveEnded(result); }, Qt::QueuedConnection);
    });
}

void RingtoneEditor::saveEnded(const RingtoneMaker::Result &result)
{
    m_saving = false;
    m_progress->hide();
    // Each outcome calls selectionChanged after m_saving is cleared, so Save turns on again when
    // the selection is still valid.
    if (result.failure == RingtoneMaker::Failure::None) {
        const QString text =
            QStringLiteral("Ringtone saved as %1").arg(QFileInfo(result.path).fileName());
        if (m_setup.notice)
            m_setup.notice(text);
        selectionChanged();
        tell(text);
        emit saved(result.path);
        return;
    }
    if (result.failure == RingtoneMaker::Failure::Cancelled) {
        selectionChanged();
        return; // the user closed the editor: nothing to tell
    }
    const QString text = QStringLiteral("The ringtone could not be saved: %1").arg(result.message);
    if (m_setup.notice)
        m_setup.notice(text);
    selectionChanged();
    tell(text);
    emit saveFailed(result.message);
}

void RingtoneEditor::tell(const QString &text)
{
    m_status->setText(text);
    // Screen readers get the same text through the accessible name.
    m_status->setAccessibleName(text);
}

QString RingtoneEditor::statusText() const
{
    return m_status->text();
}

QString RingtoneEditor::lengthText() const
{
    return m_times->text();
}

void RingtoneEditor::setFades(double fadeIn, double fadeOut)
{
    // A changed value emits valueChanged, which checks the selection again.
    m_fadeIn->setValue(fadeIn);
    m_fadeOut->setValue(fadeOut);
}

void RingtoneEditor::setEvenLoudness(bool on)
{
    m_level->setChecked(on);
}

void RingtoneEditor::reject()
{
    // Closing gives up a save in progress: its temporary file goes with it.
    m_player->stop();
    // Both workers are cancelled, whether or not they are running.
    m_reader.cancel();
    m_saver.cancel();
    QDialog::reject();
}
