#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class HttpClient;
struct UpdateFile;

// Downloads one update file to path and checks it as it arrives: a body longer
// than announced is cut off at once, and the file counts only when its size
// and SHA-256 match. Throws HttpError or UpdateError; a failed file is removed.
// progress receives the bytes of this file received so far.
void fetchVerifiedFile(HttpClient &client, const UpdateFile &file, const QString &path,
                       const std::function<void(qint64 received)> &progress);

// The body at url, refused when it grows beyond maxBytes.
QByteArray fetchSmallBody(HttpClient &client, const QString &url, qint64 maxBytes);
