/*
 * Decodes an HTTP response body to text. The charset comes from the Content-Type header's charset
 * parameter or, failing that, from the first <meta> declaration found by scanning the raw bytes.
 * declaredCharset finds the meta tags, nextAttribute splits each tag, and charsetOfMetaTag picks
 * the charset, reusing charsetParameter for a content attribute. When no usable name turns up, or
 * Qt has no decoder for it, the bytes are read as Latin-1.
 */
#include "net/httpClient.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <optional>

namespace {

// Longer names are not charsets; keeping them out of the converter lookup
// keeps hostile pages from feeding it arbitrary text.
constexpr qsizetype MaxCharsetNameLength = 40;

// These are the five ASCII whitespace bytes HTML separates with; vertical tab is not one of them.
bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isHtmlSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isHtmlSpace(text.back()))
        text.chop(1);
    return text;
}

QByteArrayView unquoted(QByteArrayView text)
{
    // Needs at least two characters with the same quote at both ends, so a lone quote stays as it
    // is.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        return text.sliced(1, text.size() - 2);
    return text;
}

// The charset parameter of a media type such as `text/html; charset="utf-8"`.
std::optional<QByteArray> charsetParameter(QByteArrayView mediaType)
{
    // Skips the type before the first ';' and returns the first parameter named charset, in any
    // case. Example: `text/html; charset="utf-8"` gives the value `"utf-8"` after the '=', then
    // utf-8 once unquoted. `charset=` gives an empty name, which the caller treats as none.
    qsizetype start = mediaType.indexOf(';');
    while (start >= 0) {
        ++start;
        const qsizetype end = mediaType.indexOf(';', start);
        const QByteArrayView parameter =
            mediaType.sliced(start, (end < 0 ? mediaType.size() : end) - start);
        const qsizetype equals = parameter.indexOf('=');
        if (equals >= 0 &&
            trimmed(parameter.first(equals)).compare("charset", Qt::CaseInsensitive) == 0)
            return trimmed(unquoted(trimmed(parameter.sliced(equals + 1)))).toByteArray();
        start = end;
    }
    return std::nullopt;
}

struct Attribute
{
    QByteArrayView name;
    QByteArrayView value;
};

// Reads one attribute of a tag starting at pos; leaves pos after it. Returns
// nothing at the end of the tag.
std::optional<Attribute> nextAttribute(QByteArrayView tag, qsizetype &pos)
{
    // '/' is skipped like a blank, as in a self-closing tag. Each call either returns nothing or
    // moves pos past at least one character, so a loop over the attributes ends.
    while (pos < tag.size() && (isHtmlSpace(tag[pos]) || tag[pos] == '/'))
        ++pos;
    if (pos >= tag.size() || tag[pos] == '>')
        return std::nullopt;
    const qsizetype nameStart = pos;
    while (pos < tag.size() && !isHtmlSpace(tag[pos]) && tag[pos] != '=' && tag[pos] != '>' &&
           tag[pos] != '/')
        ++pos;
    Attribute attribute{tag.sliced(nameStart, pos - nameStart), {}};
    while (pos < tag.size() && isHtmlSpace(tag[pos]))
        ++pos;
    // An attribute without '=' gets an empty value.
    if (pos >= tag.size() || tag[pos] != '=')
        return attribute;
    ++pos;
    while (pos < tag.size() && isHtmlSpace(tag[pos]))
        ++pos;
    if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) {
        const char quote = tag[pos++];
        qsizetype end = tag.indexOf(quote, pos);
        // An unclosed quote takes the rest of the tag as the value.
        if (end < 0)
            end = tag.size();
        attribute.value = tag.sliced(pos, end - pos);
        pos = end < tag.size() ? end + 1 : end;
    } else {
        const qsizetype valueStart = pos;
        while (pos < tag.size() && !isHtmlSpace(tag[pos]) && tag[pos] != '>')
            ++pos;
        attribute.value = tag.sliced(valueStart, pos - valueStart);
    }
    return attribute;
}

std::optional<QByteArray> charsetOfMetaTag(QByteArrayView tag)
{
    // A charset attribute wins at once. A content attribute counts only when an http-equiv names
    // Content-Type, in either order; the last http-equiv and the last content decide.
    std::optional<QByteArray> fromContent;
    bool declaresContentType = false;
    qsizetype pos = 0;
    while (const auto attribute = nextAttribute(tag, pos)) {
        if (attribute->name.compare("charset", Qt::CaseInsensitive) == 0)
            return trimmed(attribute->value).toByteArray();
        if (attribute->name.compare("http-equiv", Qt::CaseInsensitive) == 0)
            declaresContentType =
                trimmed(attribute->value).compare("content-type", Qt::CaseInsensitive) == 0;
        else if (attribute->name.compare("content", Qt::CaseInsensitive) == 0)
            fromContent = charsetParameter(attribute->value);
    }
    return declaresContentType ? fromContent : std::nullopt;
}

// The first charset a <meta> element of the page declares, either as
// <meta charset=...> or as <meta http-equiv="Content-Type" content="...; charset=...">.
std::optional<QByteArray> declaredCharset(QByteArrayView body)
{
    constexpr QByteArrayView opener("<meta");
    qsizetype pos = 0;
    // "<meta" must be followed by a blank or '/', so "<metadata" is passed over. A meta tag
    // without a charset resumes the scan at its '>'.
    while ((pos = body.indexOf('<', pos)) >= 0) {
        const qsizetype afterOpener = pos + opener.size();
        if (afterOpener < body.size() &&
            body.sliced(pos, opener.size()).compare(opener, Qt::CaseInsensitive) == 0 &&
            (isHtmlSpace(body[afterOpener]) || body[afterOpener] == '/')) {
            qsizetype end = body.indexOf('>', afterOpener);
            if (end < 0)
                end = body.size();
            if (auto charset = charsetOfMetaTag(body.sliced(afterOpener, end - afterOpener)))
                return charset;
            pos = end;
        } else {
            ++pos;
        }
    }
    return std::nullopt;
}

} // namespace

QString decodeHttpBody(const QByteArray &body, const QByteArray &contentType)
{
    // A charset named by the header decides, even when it is unknown: the
    // page's own declaration only counts when the header names none.
    std::optional<QByteArray> charset = charsetParameter(contentType);
    // An empty charset parameter counts as none.
    if (!charset || charset->isEmpty())
        charset = declaredCharset(body);
    // A NUL would cut the name short once it is passed as a C string.
    if (charset && !charset->isEmpty() && charset->size() <= MaxCharsetNameLength &&
        !charset->contains('\0')) {
        QStringDecoder decoder(charset->constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    // Latin-1 maps every byte, so this fallback never fails.
    return QString::fromLatin1(body);
}
