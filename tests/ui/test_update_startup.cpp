// The update check as the main window runs it while it is being created.
#include "rules/settings/updateToken.h"
#include "rules/site/siteAddresses.h"
#include "rules/versionInfo.h"
#include "testsite/updateEndpoint.h"
#include "ui/forms/mainUnit.h"
#include "ui/widgets/messageBox.h"
#include "update/webUpdate.h"
#include "update/webUpdateConnectivity.h"
#include "update/webUpdateProductKey.h"
#include "update/webUpdateSignature.h"

#include <QtTest>

#include <memory>

class TestUpdateStartup : public QObject
{
    Q_OBJECT

private:
    // Texts of every message box the form tried to show in the current test; init empties it, and
    // each test expects it to stay empty.
    QStringList m_messages;
    // Read once when the test object is built, before any test changes the variable, so cleanup
    // can put back the update site the test environment set.
    QByteArray m_deadSite = qgetenv("BELVOX_UPDATE_SITE");
    // Built on first use by validationHandler and then shared by all its data rows;
    // cleanupTestCase destroys it.
    std::unique_ptr<T_mainForm> m_form; // for the handler alone

    // Creating and showing the form is what starts the update check under test; null is returned
    // when the window never gets exposed, so callers must QVERIFY the result first.
    std::unique_ptr<T_mainForm> startAndShow()
    {
        auto form = std::make_unique<T_mainForm>();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }

private Q_SLOTS:
    void cleanupTestCase() { m_form.reset(); }

    void init()
    {
        m_messages.clear();
        // Every message box goes to this responder instead of the screen: it records the text and
        // returns false, so no test blocks waiting for a user and any box shown appears in
        // m_messages.
        MessageBox::setResponder([this](MessageBox::Kind, const QString &text) {
            m_messages << text;
            return false;
        });
    }
    // Undoes each override a test may make, so the next test starts with the real connectivity
    // check, the product key and the closed-port site.
    void cleanup()
    {
        MessageBox::setResponder({});
        UpdateConnectivity::replaceCheck({});
        ReplaceProductUpdatePublicKey({});
        qputenv("BELVOX_UPDATE_SITE", m_deadSite);
    }

    // Only the exact text EXPIRED turns an allowed update into a veto, whatever the parameter;
    // case or blank variants, empty text and other text leave the flag as it came, and a flag that
    // arrives false stays false in every row.
    void validationHandler_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("param");
        QTest::addColumn<bool>("allowIn");
        QTest::addColumn<bool>("allowOut");
        QTest::addRow("EXPIRED vetoes") << "EXPIRED"
                                        << "" << true << false;
        QTest::addRow("EXPIRED, any parameter") << "EXPIRED"
                                                << "2.1.1.139" << true << false;
        QTest::addRow("lower case") << "expired"
                                    << "" << true << true;
        QTest::addRow("mixed case") << "Expired"
                                    << "" << true << true;
        QTest::addRow("trailing blank") << "EXPIRED "
                                        << "" << true << true;
        QTest::addRow("leading blank") << " EXPIRED"
                                       << "" << true << true;
        QTest::addRow("empty") << ""
                               << "" << true << true;
        QTest::addRow("other text") << "Please upgrade"
                                    << "EXPIRED" << true << true;
        QTest::addRow("denied stays denied, EXPIRED") << "EXPIRED"
                                                      << "" << false << false;
        QTest::addRow("denied stays denied, other") << "other"
                                                    << "" << false << false;
        QTest::addRow("denied stays denied, empty") << ""
                                                    << "" << false << false;
    }
    void validationHandler()
    {
        QFETCH(QString, message);
        QFETCH(QString, param);
        QFETCH(bool, allowIn);
        QFETCH(bool, allowOut);
        if (!m_form)
            m_form = std::make_unique<T_mainForm>();
        bool allow = allowIn;
        m_form->WebUpdate1CustomValidate(message, param, allow);
        QCOMPARE(allow, allowOut);
    }

    // The test environment points the update site at a closed port.
    void startWithoutEndpoint()
    {
        const auto form = startAndShow();
        QVERIFY(form);
        QCOMPARE(m_messages, QStringList());
        // The token is derived from the running file version, and the component's address is the
        // site address with that token appended.
        QCOMPARE(UpdateToken, BuildUpdateToken(VersionInfo::FileVersion()));
        QCOMPARE(form->WebUpdate1->URL, UpdateUrl() + UpdateToken);
        QVERIFY(form->WebUpdate1->URL.startsWith(QString::fromLocal8Bit(m_deadSite)));
        QCOMPARE(form->WebUpdate1->Agent, "TWebUpdate");
        QCOMPARE(form->WebUpdate1->PublicKey, ProductUpdatePublicKey());
    }

    void endpointReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addRow("html page") << "garbage";
        QTest::addRow("no update") << "same version";
        QTest::addRow("signed by someone else") << "foreign signature";
    }
    void endpointReplies()
    {
        QFETCH(QString, reply);
        UpdateEndpoint endpoint;
        qputenv("BELVOX_UPDATE_SITE", endpoint.root().toLatin1());
        const auto keys = UpdateSignature::generateKeyPair();
        UpdateRelease release;
        release.version = VersionInfo::FileVersion();
        release.files = {{"belvox", "same program"}};
        // This row answers with an unsigned HTML page, which cannot verify.
        if (reply == "garbage") {
            endpoint.answerWith("<html><body>Not here</body></html>");
        } else {
            // Only this row makes the form trust the signing key, so its release, which carries
            // the running version, verifies and is judged not newer; the foreign-signature row
            // keeps the product key, so the same signed text fails. It must happen before
            // startAndShow, which builds the form that reads the key.
            if (reply == "same version")
                ReplaceProductUpdatePublicKey(keys.publicKey);
            endpoint.answerWith(UpdateSignature::sign(endpoint.publish(release), keys.secretKey));
        }

        const auto form = startAndShow();
        QVERIFY(form);
        QCOMPARE(m_messages, QStringList());
        // In every row exactly one request reaches the endpoint, carrying the running version, and
        // no file is fetched.
        QCOMPARE(endpoint.receivedVersions(), QStringList{"DEZ/" + VersionInfo::FileVersion()});
        QCOMPARE(endpoint.fileRequests(), 0);
    }

    void offlineStartAsksNothing()
    {
        UpdateEndpoint endpoint;
        qputenv("BELVOX_UPDATE_SITE", endpoint.root().toLatin1());
        // The check reports offline for any address, so the form must not contact the endpoint at
        // all.
        UpdateConnectivity::replaceCheck([](const QString &) { return false; });
        const auto form = startAndShow();
        QVERIFY(form);
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(endpoint.receivedVersions(), QStringList());
    }
};

QTEST_MAIN(TestUpdateStartup)
#include "test_update_startup.moc"
