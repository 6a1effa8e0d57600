#pragma once

#include "update/webUpdateVersion.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// One file of an update: where it comes from and what it must be.
struct UpdateFile
{
    QString name; // plain file name inside the installation folder
    qint64 size = 0;
    QByteArray sha256; // 32 raw bytes
    QString url;
};

// What the endpoint's control file announces.
struct UpdateControl
{
    UpdateVersion version;
    QDateTime released;
    QString message; // the validation message and its parameter
    QString param;
    std::vector<UpdateFile> files;
};

// How dates and times in the control file are written, in the Delphi-style
// pattern letters the component's settings use ("dd/mm/yyyy", "hh:nn").
struct ControlFileFormats
{
    QString dateFormat = QStringLiteral("dd/mm/yyyy");
    QString dateSeparator = QStringLiteral("/");
    QString timeFormat = QStringLiteral("hh:nn");
    QString timeSeparator = QStringLiteral(":");
};

// First line of every control file; names the format and its revision.
inline constexpr char ControlFileMagic[] = "BELVOX-UPDATE 1";
// Largest file an update may carry.
constexpr qint64 MaxUpdateFileSize = qint64(1) << 30;

// Reads a control file whose signature has already been checked; nothing when
// it is not one.
std::optional<UpdateControl> parseControlFile(const QByteArray &body,
                                              const ControlFileFormats &formats = {});

// A name that can only mean a file directly inside the installation folder.
bool isSafeUpdateFileName(const QString &name);
