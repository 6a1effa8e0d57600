#include "rules/tracks/downloadFileName.h"

#include <QDir>

namespace DownloadFileName {

namespace {

// Drops the last character, both halves of a surrogate pair together.
void dropLastCharacter(QString &text)
{
    const qsizetype n = text.size();
    if (n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        text.chop(2);
    else
        text.chop(1);
}

// A cut that would end between the halves of a pair drops the whole pair.
QString leftWhole(const QString &text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    QString part = text.left(units);
    if (!part.isEmpty() && part.back().isHighSurrogate() && text[units].isLowSurrogate())
        part.chop(1);
    return part;
}

qsizetype utf8Bytes(const QString &text)
{
    return text.toUtf8().size();
}

} // namespace

bool isRemoved(char16_t c)
{
    // Control characters (C0, DEL and C1) have no place in a name: a listing
    // of the folder would hand escape sequences to the user's terminal.
    if (c < u' ' || (c >= u'\x7f' && c <= u'\x9f'))
        return true;
    switch (c) {
    case u'"':
    case u'*':
    case u'-':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'\\':
    case u'|':
        return true;
    default:
        return false;
    }
}

QString compose(const QString &artist, const QString &title, const QString &resolvedUrl)
{
    return composeWithExtension(artist, title,
                                resolvedUrl.contains(QStringLiteral("iphone"), Qt::CaseSensitive)
                                    ? QStringLiteral(".m4r")
                                    : QStringLiteral(".mp3"));
}

QString composeWithExtension(const QString &artist, const QString &title, const QString &extension)
{
    QString name = artist + QStringLiteral("__") + title;
    name.removeIf([](QChar c) { return isRemoved(c.unicode()); });

    name = leftWhole(name, NamePartLimit);
    const qsizetype budget = FileNameByteLimit - utf8Bytes(extension);
    while (!name.isEmpty() && utf8Bytes(name) > budget)
        dropLastCharacter(name);
    return name + extension;
}

QString target(const QString &folder, const QString &name)
{
    return folder + QDir::separator() + name;
}

QString forPlaying(const QString &folder, const QString &name)
{
    const QString separator(QDir::separator());
    return target(folder, name).replace(separator + separator, separator);
}

} // namespace DownloadFileName
