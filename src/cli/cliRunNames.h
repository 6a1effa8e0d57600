#pragma once

#include <QSet>
#include <QString>

// The file names given out in one run. Two picks of the same artist and title
// would write one file; the later one gets " (2)", " (3)"… before its
// extension instead. Names are compared without regard to case, as the memory
// card of a phone compares them.
class CliRunNames final
{
public:
    // name, or the first numbered variant of it not yet given out, kept within
    // the file system's limit for one name.
    QString claim(const QString &name);

private:
    QSet<QString> m_taken; // case-folded
};
