/*
 * claim splits name at its last dot, then tries name and its numbered variants, from (2) up,
 * against the case-folded names given out, and records the first free one. Example: with "a.mp3"
 * taken, "A.MP3" becomes "A (2).MP3".
 */
#include "cli/cliRunNames.h"

#include "rules/tracks/downloadFileName.h"

namespace {

// stem + suffix + extension, the stem shortened by whole characters until the
// name fits the file system's limit.
QString numbered(const QString &stem, const QString &suffix, const QString &extension)
{
    const qsizetype fixed = (suffix + extension).toUtf8().size();
    QString kept = stem;
    while (!kept.isEmpty() && kept.toUtf8().size() + fixed > DownloadFileName::FileNameByteLimit)
        kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
    return kept + suffix + extension;
}

} // namespace

QString CliRunNames::claim(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = name;
    for (int number = 2; m_taken.contains(candidate.toCaseFolded()); ++number)
        candidate = numbered(stem, QStringLiteral(" (%1)").arg(number), extension);
    m_taken.insert(candidate.toCaseFolded());
    return candidate;
}
