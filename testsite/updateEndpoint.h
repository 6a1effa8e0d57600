#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Reads a version token back with the application's key constants: restores
// the padding, decodes Base64 (line breaks ignored) and removes the XOR.
// Nothing (a null string) when the text is not Base64.
QString decodeUpdateToken(const QString &token);

// One file of a release as the test wants it delivered.
struct ReleaseFile
{
    QString name;
    QByteArray data;
};

// What a release announces. Dates and times as the component reads them.
struct UpdateRelease
{
    QString version;
    QString date = QStringLiteral("15/03/2025");
    QString time = QStringLiteral("14:30");
    QString message;
    QString param;
    std::vector<ReleaseFile> files;
};

// The product's update endpoint on 127.0.0.1 (a free port), running in this
// process. "/update/process.php?version=TOKEN" records the version the token
// names and answers as the test chose; "/update/files/NAME" serves files.
class UpdateEndpoint
{
public:
    UpdateEndpoint();
    ~UpdateEndpoint();
    UpdateEndpoint(const UpdateEndpoint &) = delete;
    UpdateEndpoint &operator=(const UpdateEndpoint &) = delete;

    // "http://127.0.0.1:PORT", the value for BELVOX_UPDATE_SITE.
    QString root() const;
    QString fileUrl(const QString &name) const;

    // The reply to every token from now on.
    void answerWith(const QByteArray &reply);
    // Accept every token request and never answer it (until destruction).
    void neverAnswer();

    void serveFile(const QString &name, const QByteArray &data);
    void removeFile(const QString &name);
    // Serves the release's files and returns its control file, unsigned.
    QByteArray publish(const UpdateRelease &release);

    // What each token request named, read back, and how many file requests came.
    QStringList receivedVersions() const;
    int fileRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
