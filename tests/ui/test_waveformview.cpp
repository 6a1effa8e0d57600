// The ringtone editor's waveform: markers moved by keys and mouse within the
// selection's limits, zoom, peaks drawn where they belong, and what assistive
// technology reads.

#include "ui/widgets/waveformMarker.h"
#include "ui/widgets/waveformView.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Peak rate used for every track in these tests; the 120 s track of shownView therefore holds
// 12000 peaks.
constexpr int PeaksPerSecond = 100;

// A shown view of a 120 s track, fully read: silence, except a full-scale
// burst from 30 s to 31 s.
std::unique_ptr<WaveformView> shownView()
{
    auto view = std::make_unique<WaveformView>();
    view->resize(600, 160);
    // Track length in seconds, peak rate, and the selection from 10 s to 40 s that the tests start
    // from.
    view->reset(120, PeaksPerSecond, 10, 40);
    std::vector<Peak> peaks(120 * PeaksPerSecond, Peak{-0.01f, 0.01f});
    // Indices 3000 to 3099 cover 30 s up to 31 s.
    for (int i = 30 * PeaksPerSecond; i < 31 * PeaksPerSecond; ++i)
        peaks[static_cast<size_t>(i)] = {-1, 1};
    view->appendPeaks(peaks);
    view->show();
    return view;
}

void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Data rows store keys as int, so it is cast back to Qt::Key here.
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

} // namespace

class TestWaveformView : public QObject
{
    Q_OBJECT

private slots:
    // A plain arrow moves the focused marker by 0.1 s and Shift+arrow by 1 s, e.g. the start goes
    // 10 to 10.1 with Right and 10 to 9 with Shift+Left, while the other marker keeps its place.
    void arrowsNudgeTheFocusedMarker_data()
    {
        QTest::addColumn<bool>("onEnd");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addRow("start right") << false << int(Qt::Key_Right) << 0 << 10.1 << 40.0;
        QTest::addRow("start shift+left")
            << false << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 9.0 << 40.0;
        QTest::addRow("end left") << true << int(Qt::Key_Left) << 0 << 10.0 << 39.9;
        QTest::addRow("end shift+right")
            << true << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 10.0 << 41.0;
    }
    void arrowsNudgeTheFocusedMarker()
    {
        QFETCH(bool, onEnd);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, start);
        QFETCH(double, end);
        auto view = shownView();
        QSignalSpy changed(view.get(), &WaveformView::selectionChanged);
        press(onEnd ? view->endMarker() : view->startMarker(), key,
              Qt::KeyboardModifiers(modifiers));
        QCOMPARE(view->selectionStart(), start);
        QCOMPARE(view->selectionEnd(), end);
        // Each key press must emit selectionChanged exactly once.
        QCOMPARE(changed.size(), 1);
    }

    void markersNeverCrossNorLeaveTheTrack()
    {
        auto view = shownView();
        view->setSelection(0.05, 0.3);
        QCOMPARE(view->selectionStart(), 0.05);
        // Shift+Left from 0.05 would reach -0.95; it is clamped to the track start.
        press(view->startMarker(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(view->selectionStart(), 0.0);
        // From 0.3, five 0.1 s steps would pass the start at 0; the end stops MinimumSelection
        // after it.
        for (int i = 0; i < 5; ++i)
            press(view->endMarker(), Qt::Key_Left);
        QCOMPARE(view->selectionEnd(), WaveformView::MinimumSelection);
        // 500 lies past the 120 s track, so the end is clamped to the duration.
        view->setSelection(119.5, 500);
        QCOMPARE(view->selectionEnd(), 120.0);
        press(view->endMarker(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view->selectionEnd(), 120.0);
    }

    void maximumSelectionShortensAndStopsTheMarkers()
    {
        auto view = shownView();
        view->setSelection(10, 70);
        // A 40 s limit on the 60 s selection keeps the start at 10 and pulls the end to 50.
        view->setMaximumSelection(40);
        QCOMPARE(view->selectionEnd(), 50.0);
        press(view->endMarker(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view->selectionEnd(), 50.0);
        // Moving the start to 9.9 would make the selection 40.1 s, over the limit, so the press is
        // refused.
        press(view->startMarker(), Qt::Key_Left);
        QCOMPARE(view->selectionStart(), 10.0);
        // Without the limit the selection may grow again.
        view->setMaximumSelection(0);
        press(view->endMarker(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view->selectionEnd(), 51.0);
    }

    void bracketsPutTheMarkersAtThePlayPosition()
    {
        auto view = shownView();
        press(view->startMarker(), Qt::Key_BracketLeft);
        QCOMPARE(view->selectionStart(), 10.0); // nothing plays: nothing moves
        view->setPlayPosition(25.5);
        // Brackets act whichever marker has focus: [ sets the start and ] the end to the play
        // position, both pressed here on the start marker.
        press(view->startMarker(), Qt::Key_BracketLeft);
        QCOMPARE(view->selectionStart(), 25.5);
        view->setPlayPosition(33.25);
        press(view->startMarker(), Qt::Key_BracketRight);
        QCOMPARE(view->selectionEnd(), 33.25);
        QCOMPARE(view->selectionStart(), 25.5);
    }

    void pressAndDragMoveTheNearerMarker()
    {
        auto view = shownView();
        // xOf maps seconds to widget pixels; rounding to whole pixels is why the checks below
        // allow 0.3 s.
        const int x20 = qRound(view->xOf(20));
        const int x60 = qRound(view->xOf(60));
        // 20 s is nearer the start at 10 than the end at 40, so the press moves the start.
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(x20, 50));
        QVERIFY(qAbs(view->selectionStart() - 20) < 0.3);
        // A move event that carries the held left button, as a drag delivers it.
        QMouseEvent move(QEvent::MouseMove, QPointF(x60, 50), view->mapToGlobal(QPointF(x60, 50)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(x60, 50));
        // The start cannot pass the end: it stops just before it.
        QCOMPARE(view->selectionStart(), 40.0 - WaveformView::MinimumSelection);
        // Focus can only be checked while the window is active, hence the alternative.
        QVERIFY(view->startMarker()->hasFocus() || !view->isActiveWindow());
        const int x100 = qRound(view->xOf(100));
        // After the drag the end at 40 is the marker nearer 100 s, so the click moves the end.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(x100, 50));
        QVERIFY(qAbs(view->selectionEnd() - 100) < 0.3);
    }

    void zoomKeepsTheTimeUnderThePointer()
    {
        auto view = shownView();
        const QPointF at(450, 50);
        const double before = view->timeAt(at.x());
        // Ctrl with one 120 notch upward zooms in around the pointer.
        QWheelEvent wheel(at, view->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &wheel);
        QVERIFY(view->zoom() > 1);
        QVERIFY(qAbs(view->timeAt(at.x()) - before) < 0.01);
        // Forty presses reach the narrowest span, where zooming in stops; forty more return to
        // zoom 1, which shows the track from 0.
        for (int i = 0; i < 40; ++i)
            press(view->startMarker(), Qt::Key_Plus);
        QCOMPARE(view->visibleSeconds(), WaveformView::NarrowestView);
        for (int i = 0; i < 40; ++i)
            press(view->startMarker(), Qt::Key_Minus);
        QCOMPARE(view->zoom(), 1.0);
        QCOMPARE(view->viewStart(), 0.0);
    }

    void peaksAreDrawnAtTheirTime()
    {
        auto view = shownView();
        const QImage image = view->grab().toImage();
        // Half the marker's height is used as the wave's centre line.
        const int middle = (view->startMarker()->height()) / 2;
        // Counts pixels of the wave colour in the column at the given time, from near the top to
        // 10 px above the centre: the full-scale burst must reach this band and the ±0.01 silence
        // must not.
        auto inkAt = [&](double seconds) {
            const int x = qRound(view->xOf(seconds));
            int ink = 0;
            for (int y = 2; y < middle - 10; ++y)
                ink += image.pixelColor(x, y) == QColor(0x2E, 0x6D, 0xB4);
            return ink;
        };
        QVERIFY(inkAt(30.5) > 0);
        QCOMPARE(inkAt(60), 0);
    }

    void peaksBeyondTheTrackAreDropped()
    {
        WaveformView view;
        view.reset(2, PeaksPerSecond, 0, 2);
        // 500 peaks cover 5 s, but only the first 2 s are kept.
        std::vector<Peak> peaks(5 * PeaksPerSecond);
        view.appendPeaks(peaks);
        QCOMPARE(view.loadedSeconds(), 2.0);
        // A negative duration gives an empty track, and the selection end of 30 is clamped to 0.
        view.reset(-1, 0, 0, 30);
        QCOMPARE(view.duration(), 0.0);
        QCOMPARE(view.selectionEnd(), 0.0);
    }

    void markersReportNameAndValue()
    {
        auto view = shownView();
        press(view->startMarker(), Qt::Key_Right);
        QAccessibleInterface *start = QAccessible::queryAccessibleInterface(view->startMarker());
        QVERIFY(start);
        QCOMPARE(start->text(QAccessible::Name), QStringLiteral("Selection start"));
        // The description shows minutes:seconds with tenths, and the accessible value is in
        // milliseconds, so 10.1 s gives 10100.
        QCOMPARE(start->text(QAccessible::Description), QStringLiteral("0:10.1"));
        QVERIFY(start->valueInterface());
        QCOMPARE(start->valueInterface()->currentValue().toInt(), 10100);
        QAccessibleInterface *end = QAccessible::queryAccessibleInterface(view->endMarker());
        QCOMPARE(end->text(QAccessible::Name), QStringLiteral("Selection end"));
        QCOMPARE(view->accessibleDescription(), QStringLiteral("Selection from 0:10.1 to 0:40.0"));
    }
};

QTEST_MAIN(TestWaveformView)
#include "test_waveformview.moc"
