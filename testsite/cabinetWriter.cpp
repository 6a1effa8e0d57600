/*
 * Builds a cabinet archive in memory with every file stored uncompressed in one folder. The
 * entries and the joined file data are gathered first. The data is then cut into checksummed
 * blocks of at most 32768 bytes. The header is written last because it needs the final sizes and
 * offsets of the entries and blocks. The bytes run header, then the single folder record, then the
 * file entries, then the data blocks. std::length_error is thrown when the total passes 0x7fffffff
 * bytes or there are more than 65535 files.
 */
#include "testsite/cabinetWriter.h"

#include <QtEndian>

#include <stdexcept>

namespace {

// Byte sizes used for the offsets. 36 is exactly what the header fields below add up to when no
// reserved area is written, and 8 is the folder record of data offset, block count and compression
// type.
constexpr qsizetype HeaderSize = 36;
constexpr qsizetype FolderSize = 8;
constexpr qsizetype FileEntrySize = 16;
constexpr qsizetype DataHeaderSize = 8;
constexpr qsizetype MaxBlock = 32768;
constexpr quint16 ArchiveAttribute = 0x20;
// Set because each name is appended as UTF-8 below.
constexpr quint16 NameIsUtf8 = 0x80;
constexpr quint16 DosDate = ((2025 - 1980) << 9) | (3 << 5) | 15;
constexpr quint16 DosTime = (14 << 11) | (30 << 5);

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The cabinet checksum: 32-bit little-endian words XORed, the tail bytes
// taken most significant first, seeded with the block's two size fields.
quint32 blockChecksum(const QByteArray &data, quint16 compressed, quint16 uncompressed)
{
    quint32 sum = 0;
    // The length rounded down to whole words: 10 bytes give whole 8 and a 2-byte tail.
    const qsizetype whole = data.size() / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4)
        sum ^= qFromLittleEndian<quint32>(data.constData() + i);
    quint32 tail = 0;
    // The tail bytes 0x41 0x42 give tail 0x4142, the first byte landing highest.
    switch (data.size() % 4) {
    case 3:
        tail |= quint32(quint8(data[whole + 0])) << 16;
        tail |= quint32(quint8(data[whole + 1])) << 8;
        tail |= quint32(quint8(data[whole + 2]));
        break;
    case 2:
        tail |= quint32(quint8(data[whole + 0])) << 8;
        tail |= quint32(quint8(data[whole + 1]));
        break;
    case 1:
        tail |= quint32(quint8(data[whole + 0]));
        break;
    default:
        break;
    }
    sum ^= tail;
    // The compressed size goes in the low 16 bits and the uncompressed size in the high 16 bits.
    sum ^= quint32(compressed) | (quint32(uncompressed) << 16);
    return sum;
}

} // namespace

QByteArray cabinetArchive(const std::vector<std::pair<QString, QByteArray>> &files)
{
    QByteArray folderData;
    QByteArray entries;
    for (const auto &[name, data] : files) {
        // The offset is counted within the uncompressed folder data, so the first file sits at 0
        // and the second at the first file's size.
        put32(entries, static_cast<quint32>(data.size()));
        put32(entries, static_cast<quint32>(folderData.size()));
        put16(entries, 0); // the only folder
        put16(entries, DosDate);
        put16(entries, DosTime);
        put16(entries, ArchiveAttribute | NameIsUtf8);
        entries.append(name.toUtf8());
        entries.append('\0');
        folderData.append(data);
    }

    QByteArray blocks;
    quint16 blockCount = 0;
    // The blockCount test makes an empty file list still produce one empty block, and the break
    // stops the loop right after that block. 70000 bytes give blocks of 32768, 32768 and 4464, so
    // the count is 3. A length that is an exact multiple of 32768 ends without an empty block.
    for (qsizetype start = 0; start < folderData.size() || blockCount == 0; start += MaxBlock) {
        const QByteArray block = folderData.mid(start, MaxBlock);
        const auto size = static_cast<quint16>(block.size());
        // Both size fields are equal because the data is stored as it is.
        put32(blocks, blockChecksum(block, size, size));
        put16(blocks, size);
        put16(blocks, size);
        blocks.append(block);
        ++blockCount;
        if (block.isEmpty())
            break;
    }

    // The file entries follow the header and the one folder record, and the blocks follow the
    // entries.
    const qsizetype filesOffset = HeaderSize + FolderSize;
    const qsizetype dataOffset = filesOffset + entries.size();
    const qsizetype total = dataOffset + blocks.size();
    // Checked before any header byte is written, since the header fields below are 32 and 16 bits
    // wide.
    if (total > 0x7fffffff || files.size() > 0xffff)
        throw std::length_error("cabinet too large");

    QByteArray cabinet;
    cabinet.append("MSCF", 4);
    put32(cabinet, 0);
    put32(cabinet, static_cast<quint32>(total));
    put32(cabinet, 0);
    put32(cabinet, static_cast<quint32>(filesOffset));
    put32(cabinet, 0);
    cabinet.append(char(3)); // format version 1.3
    cabinet.append(char(1));
    put16(cabinet, 1); // folders
    put16(cabinet, static_cast<quint16>(files.size()));
    put16(cabinet, 0); // no flags: a single cabinet, no reserved areas
    put16(cabinet, 0x4256);
    put16(cabinet, 0);
    put32(cabinet, static_cast<quint32>(dataOffset));
    put16(cabinet, blockCount);
    put16(cabinet, 0); // stored, no compression
    cabinet.append(entries);
    cabinet.append(blocks);
    return cabinet;
}
