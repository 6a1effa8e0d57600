/*
 * Parses the control file that announces an update's version, release date and time, message and
 * files. It returns nothing on any deviation rather than a partial result. parseControlFile splits
 * the body into lines, checks the magic first line, and then reads key=value lines; each "file"
 * line goes through parseFileLine, which checks the name, size, hash and URL. Date and time are
 * read with Qt patterns that qtPattern builds from the configured formats. isSafeUpdateFileName is
 * shared with the cabinet unpacker for entry names.
 */
#include "update/webUpdateControlFile.h"

#include <QStringList>
#include <QUrl>

#include <set>

namespace {

// Turns Delphi-style pattern letters into Qt's: in dates "m" is the month, in
// times "n" is the minute, and "/" or ":" stand for the configured separator.
QString qtPattern(const QString &pattern, const QString &separator, bool time)
{
    QString result;
    for (const QChar c : pattern) {
        if (c == u'/' || c == u':') {
            // The separator is quoted so Qt treats it literally, and any quote inside it is
            // doubled. For example, "dd/mm/yyyy" gives "dd'/'MM'/'yyyy", and "hh:nn" gives
            // "HH':'mm".
            result += u'\'' + QString(separator).replace(u'\'', QStringLiteral("''")) + u'\'';
        } else if (time) {
            if (c == u'h')
                result += u'H';
            else if (c == u'n')
                result += u'm';
            else
                result += c;
        } else {
            // In dates only "m" differs; "d" and "y" mean the same in Qt.
            result += c == u'm' ? u'M' : c;
        }
    }
    return result;
}

// Returns true for an empty string; parseFileLine requires exactly 64 characters before calling
// it.
bool isHex(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// A file line is "name size sha256 url". Runs of spaces between fields are allowed, so none of the
// fields, the URL included, can contain a space.
std::optional<UpdateFile> parseFileLine(const QString &value)
{
    const QStringList fields = value.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() != 4)
        return std::nullopt;
    UpdateFile file;
    file.name = fields[0];
    if (!isSafeUpdateFileName(file.name))
        return std::nullopt;
    bool sizeOk = false;
    file.size = fields[1].toLongLong(&sizeOk);
    // toLongLong accepts a leading "+", so it is refused separately. "-1" parses but fails the
    // sign test. The upper bound is MaxUpdateFileSize, 1 GiB.
    if (!sizeOk || fields[1].startsWith(u'+') || file.size < 0 || file.size > MaxUpdateFileSize)
        return std::nullopt;
    // 64 hex digits decode to the 32 raw bytes that fetchVerifiedFile compares with the download's
    // SHA-256.
    if (fields[2].size() != 64 || !isHex(fields[2]))
        return std::nullopt;
    file.sha256 = QByteArray::fromHex(fields[2].toLatin1());
    const QUrl url(fields[3], QUrl::StrictMode);
    // A host is required and only http and https are accepted. The original text is what gets
    // stored, not the parsed URL.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    file.url = fields[3];
    return file;
}

} // namespace

bool isSafeUpdateFileName(const QString &name)
{
    // Refusing a leading dot rules out "." and "..", and also any name that could clash with a
    // hidden staging folder. The character set has no "/" or "\", so a name cannot leave the
    // folder. The 255 limit counts UTF-16 units.
    if (name.isEmpty() || name.size() > 255 || name.startsWith(u'.'))
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-' ||
                             c == u'+';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<UpdateControl> parseControlFile(const QByteArray &body,
                                              const ControlFileFormats &formats)
{
    // Accepts both LF and CRLF line ends.
    QStringList lines = QString::fromUtf8(body).split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // An empty body splits into one empty line, so it fails here like any wrong first line.
    if (lines.isEmpty() || lines.first() != QLatin1String(ControlFileMagic))
        return std::nullopt;

    UpdateControl control;
    std::set<QString> seenKeys;
    std::set<QString> fileNames;
    QString versionText, dateText, timeText;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // -1 means the line has no "=", and 0 means the key is empty; either one rejects the whole
        // file.
        if (equals <= 0)
            return std::nullopt;
        const QString key = line.first(equals);
        const QString value = line.sliced(equals + 1);
        if (key == QLatin1String("file")) {
            auto file = parseFileLine(value);
            // A second file line with the same name rejects the file, because both would be
            // written to one place.
            if (!file || !fileNames.insert(file->name).second)
                return std::nullopt;
            control.files.push_back(std::move(*file));
            continue;
        }
        // Every other key once at most; a second value would be ambiguous.
        if (!seenKeys.insert(key).second)
            return std::nullopt;
        if (key == QLatin1String("version"))
            versionText = value;
        else if (key == QLatin1String("date"))
            dateText = value;
        else if (key == QLatin1String("time"))
            timeText = value;
        else if (key == QLatin1String("message"))
            control.message = value;
        else if (key == QLatin1String("param"))
            control.param = value;
        // Unknown keys are left for later revisions of the format.
    }

    // A missing version, date or time leaves its text empty, which fails to parse, so all three
    // are required, along with at least one file.
    const auto version = UpdateVersion::parse(versionText);
    const QDate date =
        QDate::fromString(dateText, qtPattern(formats.dateFormat, formats.dateSeparator, false));
    const QTime time =
        QTime::fromString(timeText, qtPattern(formats.timeFormat, formats.timeSeparator, true));
    if (!version || !date.isValid() || !time.isValid() || control.files.empty())
        return std::nullopt;
    control.version = *version;
    // A QDateTime built this way is in local time.
    control.released = QDateTime(date, time);
    return control;
}
