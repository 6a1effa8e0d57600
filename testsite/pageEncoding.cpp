/*
 * Produces a page body and Content-Type for one way of naming the character set. UTF-8 can be
 * named in the header or left undeclared. windows-1251 is named only by a meta tag, which is
 * inserted into the HTML before it is encoded.
 */
#include "testsite/pageEncoding.h"

#include <QStringEncoder>

namespace {

QString withMeta(const QString &html, const QString &meta)
{
    QString result = html;
    const QString head = QStringLiteral("<head>");
    // The first "<head>" is found without regard to case. A head tag that carries attributes does
    // not match, and in that case the meta tag is prepended to the whole page instead.
    const qsizetype at = result.indexOf(head, 0, Qt::CaseInsensitive);
    if (at >= 0)
        result.insert(at + head.size(), meta);
    else
        result.prepend(meta);
    return result;
}

QByteArray inWindows1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    // Without a windows-1251 codec the text falls back to Latin-1 bytes.
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

} // namespace

EncodedPage encodePage(const QString &html, PageEncoding encoding)
{
    switch (encoding) {
    case PageEncoding::Utf8Header:
        return {html.toUtf8(), "text/html; charset=utf-8"};
    case PageEncoding::MetaCharset1251:
        return {inWindows1251(withMeta(html, QStringLiteral("<meta charset=\"windows-1251\">"))),
                "text/html"};
    case PageEncoding::HttpEquiv1251:
        return {inWindows1251(withMeta(html, QStringLiteral("<meta http-equiv=\"Content-Type\" "
                                                            "content=\"text/html; "
                                                            "charset=windows-1251\">"))),
                "text/html"};
    case PageEncoding::Undeclared:
        break;
    }
    // This covers Undeclared and any value outside the enum.
    return {html.toUtf8(), "text/html"};
}
