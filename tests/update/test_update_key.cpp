// The release key a build trusts: the one in the source, or the one chosen with
// -DBELVOX_UPDATE_PUBLIC_KEY when the build was configured.
#include "rules/versionInfo.h"
#include "testsite/updateEndpoint.h"
#include "update/webUpdate.h"
#include "update/webUpdateProductKey.h"
#include "update/webUpdateSignature.h"

#include <QtTest>

namespace {

// Both come from the build; ConfiguredKey is empty when no key option was given.
const QString ConfiguredKey = QStringLiteral(BELVOX_TEST_CONFIGURED_UPDATE_KEY);
const QString Fixtures = QStringLiteral(BELVOX_TEST_FIXTURES);

// Whitespace is trimmed; text of exactly twice PublicKeyBytes characters is read as hex, e.g. 64
// characters for a 32-byte key, and anything else as base64.
QByteArray keyFromOption(const QString &value)
{
    const QByteArray text = value.trimmed().toLatin1();
    return text.size() == 2 * UpdateSignature::PublicKeyBytes ? QByteArray::fromHex(text)
                                                              : QByteArray::fromBase64(text);
}

// Empty when the fixture file cannot be opened, so later comparisons fail or the test skips.
QByteArray fixtureKey(const QString &name)
{
    QFile file(Fixtures + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromBase64(file.readAll().trimmed());
}

} // namespace

class TestUpdateKey : public QObject
{
    Q_OBJECT

private:
    // Offers the running version, signed with secretKey, to a fresh update run
    // that trusts the product key: a trusted reply ends as "up to date".
    UpdateOutcome offerSignedWith(const QByteArray &secretKey)
    {
        UpdateEndpoint endpoint;
        UpdateRelease release;
        // Offering the running version means a trusted reply leaves nothing to install.
        release.version = VersionInfo::FileVersion();
        release.files = {{QStringLiteral("belvox"), "same program"}};
        endpoint.answerWith(UpdateSignature::sign(endpoint.publish(release), secretKey));

        QTemporaryDir installDir;
        WebUpdate update;
        update.URL = endpoint.root() + QStringLiteral("/update/process.php?version=token");
        update.PublicKey = ProductUpdatePublicKey();
        // A temporary install folder, so no real installation is touched.
        update.InstallDir = installDir.path();
        update.ShowDownloadProgress = false;
        return update.DoUpdate();
    }

private Q_SLOTS:
    void productKeyIsTheConfiguredOne()
    {
        const QByteArray key = ProductUpdatePublicKey();
        QCOMPARE(key.size(), UpdateSignature::PublicKeyBytes);
        // Without the option the key must be the one in the source; with it, the key decoded from
        // the option.
        if (ConfiguredKey.isEmpty())
            QCOMPARE(
                key.toHex(),
                QByteArray("22bd44c0b9a27e1d2656d827238bb23b3fa5be99661840a9b0594d4016c43b11"));
        else
            QCOMPARE(key.toHex(), keyFromOption(ConfiguredKey).toHex());
    }

    void replyFromAnotherKeyIsRefused()
    {
        const auto stranger = UpdateSignature::generateKeyPair();
        // A freshly generated pair cannot match the product key, so its signed reply must be
        // refused.
        QCOMPARE(offerSignedWith(stranger.secretKey), UpdateOutcome::Unusable);
    }

    void replyFromTheConfiguredKeyIsTrusted()
    {
        const QByteArray publicKey = fixtureKey(QStringLiteral("release-test-key.public"));
        // Runs only when the build was configured with the fixture's public key.
        if (ConfiguredKey.isEmpty() || keyFromOption(ConfiguredKey) != publicKey)
            QSKIP("this build does not trust the test release key");
        const QByteArray secretKey = fixtureKey(QStringLiteral("release-test-key.secret"));
        QCOMPARE(offerSignedWith(secretKey), UpdateOutcome::UpToDate);
    }
};

QTEST_MAIN(TestUpdateKey)
#include "test_update_key.moc"
