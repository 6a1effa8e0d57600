#pragma once

#include <QByteArray>
#include <QString>

// How a page names its character set.
enum class PageEncoding
{
    Utf8Header,      // UTF-8, "charset=utf-8" in the Content-Type header
    MetaCharset1251, // windows-1251, only <meta charset="windows-1251">
    HttpEquiv1251,   // windows-1251, only <meta http-equiv="Content-Type" ...>
    Undeclared,      // UTF-8 bytes, no charset anywhere
};

struct EncodedPage
{
    QByteArray body;
    QByteArray contentType;
};

// Encodes html, putting any meta declaration right after its "<head>".
// Characters windows-1251 lacks become '?'.
EncodedPage encodePage(const QString &html, PageEncoding encoding);
