// Exceptions that escape an event handler are shown in an "Error" box and the
// application goes on.
#include "ui/desktop/belvoxApplication.h"
#include "ui/widgets/messageBox.h"

#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {

// Checks that BelvoxApplication catches exceptions escaping event delivery and timer slots. It
// shows each one as a single Error message with the exception's text, and the event loop keeps
// running. ThrowingObject throws on a posted QEvent::User. A timer queued afterwards proves the
// loop went on. main builds BelvoxApplication itself, so its handling is in place while the test
// runs.
class ThrowingObject final : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Invalid data type for 'proxy'");
        return QObject::event(event);
    }
};

} // namespace

class TestErrorHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapedExceptionIsShownAndTheLoopGoesOn()
    {
        QList<QPair<MessageBox::Kind, QString>> shown;
        // The responder records each box instead of showing it. It captures the local list, so it
        // is cleared again before the test returns.
        MessageBox::setResponder([&](MessageBox::Kind kind, const QString &text) {
            shown.append({kind, text});
            return true;
        });
        ThrowingObject target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        bool ranAfterwards = false;
        // Queued after the posted event, so its running shows the loop survived the throw.
        QTimer::singleShot(0, &target, [&] { ranAfterwards = true; });
        QTRY_VERIFY(ranAfterwards);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].first, MessageBox::Kind::Error);
        QCOMPARE(shown[0].second, QStringLiteral("Invalid data type for 'proxy'"));

        // A timer slot throwing is caught the same way.
        QTimer::singleShot(0, &target, [] { throw std::logic_error("second"); });
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown[1].second, QStringLiteral("second"));
        MessageBox::setResponder({});
    }
};

int main(int argc, char *argv[])
{
    BelvoxApplication application(argc, argv);
    TestErrorHandler test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_errorhandler.moc"
