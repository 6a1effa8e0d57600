/*
 * Patches the first 20 bytes of an MPEG-4 file in place. It checks for an ftyp box and overwrites
 * the major brand, and the first compatible brand when the box is long enough. It then writes the
 * same number of bytes back at offset 0.
 */
#include "media/mp4Brand.h"

#include <QFile>

#include <cstring>

namespace Mp4Brand {

bool markAsItunesAudio(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return false;
    }
    // size (4), "ftyp", major brand (4), minor version (4), compatible brands.
    QByteArray head = file.read(20);
    if (head.size() < 16 || head.mid(4, 4) != "ftyp") {
        *error = QStringLiteral("the encoder wrote no MPEG-4 file");
        return false;
    }
    // The box size is big-endian; a 16-byte box holds only the major brand and minor version, so
    // no compatible brand is overwritten.
    const quint32 boxSize = (quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16) |
                            (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3]));
    std::memcpy(head.data() + 8, ItunesAudio, 4);
    if (head.size() >= 20 && boxSize >= 20)
        std::memcpy(head.data() + 16, ItunesAudio, 4);
    if (!file.seek(0) || file.write(head) != head.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Mp4Brand
