// Where the main window goes when first shown, on screens of every size.
#include "ui/forms/windowPlacement.h"

#include <QtTest>

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // x and y are placed separately: centred when the frame fits, e.g. (1920 − 749) / 2 = 585 with
    // the half pixel dropped, or 40 + (1040 − 600) / 2 = 260 below a panel; a coordinate whose
    // size does not fit is pinned to the available area's edge, which on a second screen is (1920,
    // 32).
    void placement_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addRow("fits: centred")
            << QRect(0, 0, 749, 600) << QRect(0, 0, 1920, 1080) << QPoint(585, 240);
        QTest::addRow("fits below a panel")
            << QRect(0, 0, 749, 600) << QRect(0, 40, 1920, 1040) << QPoint(585, 260);
        QTest::addRow("too tall: title bar on screen")
            << QRect(0, 0, 1498, 1206) << QRect(0, 0, 1920, 1000) << QPoint(211, 0);
        QTest::addRow("too wide and tall: top-left corner on screen")
            << QRect(0, 0, 1498, 1206) << QRect(0, 0, 1000, 1000) << QPoint(0, 0);
        QTest::addRow("second screen, under a panel")
            << QRect(0, 0, 1498, 1206) << QRect(1920, 32, 1000, 968) << QPoint(1920, 32);
    }
    void placement()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        QCOMPARE(CentredTopLeft(frame, available), topLeft);
    }
};

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "test_windowplacement.moc"
