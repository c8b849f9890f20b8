// SPDX-License-Identifier: MIT
#include "core/imaging/reader/svgclean.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

#include <initializer_list>

namespace kpx {

namespace {

// Rebuilds an SVG document from short lists of what may stay, rather than striking things out of
// the original. clean_svg checks the size, unpacks gzip once and hands the XML to a Cleaner, which
// reads it token by token and writes a new document as it goes. Attribute values and style sheets
// pass through refers_only_inside, and pictures through picture_reference, which calls clean_svg
// again, one level deeper, for a drawing inside a drawing. A file that cannot be read to its end
// yields a message and no drawing, never a partial one.
const QString kSvgNamespace = QStringLiteral("http://www.w3.org/2000/svg");
const QString kXlinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");
const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

QSet<QString> name_set(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *n : names) set.insert(QString::fromLatin1(n));
    return set;
}

// The elements that draw, or that what draws is made of. Left out with everything inside
// them: scripts, foreign objects, external fonts (font-face-src and -uri), metadata, and
// whatever else there is.
const QSet<QString> &kept_elements()
{
    // Names are compared exactly, case included, as XML does: "linearGradient" stays,
    // "lineargradient" goes with all its content. Adding a name here lets the element through with
    // only the attribute checks below, so an element that can load something needs handling of its
    // own in Cleaner::startElement().
    static const QSet<QString> names = name_set({
        "svg", "g", "defs", "symbol", "use", "switch", "a", "title", "desc",
        "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
        "text", "tspan", "textArea", "tbreak", "textPath",
        "image", "linearGradient", "radialGradient", "stop", "solidColor", "style",
        "clipPath", "mask", "marker", "pattern",
        "font", "font-face", "glyph", "missing-glyph", "hkern", "vkern",
        "animate", "animateColor", "animateMotion", "animateTransform", "set", "mpath",
    });
    return names;
}

// The attributes (without a namespace) that say how and where something is drawn. href is
// handled apart; xml:space is kept too.
const QSet<QString> &kept_attributes()
{
    // Whatever is missing here is dropped without a message, event handlers such as onload among
    // them. A listed name is not enough by itself: writeAttributes() also tests the value.
    static const QSet<QString> names = name_set({
        // structure and geometry
        "id", "class", "style", "transform", "version", "baseProfile", "viewBox", "preserveAspectRatio",
        "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "fx", "fy", "width", "height",
        "d", "points", "pathLength", "dx", "dy", "rotate", "textLength", "lengthAdjust",
        // painting
        "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin",
        "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset", "stroke-opacity", "opacity", "color",
        "display", "visibility", "overflow", "vector-effect", "solid-color", "solid-opacity",
        "viewport-fill", "viewport-fill-opacity", "image-rendering", "shape-rendering", "text-rendering",
        "color-rendering", "clip-path", "clip-rule", "clipPathUnits", "mask", "maskUnits", "maskContentUnits",
        "marker-start", "marker-mid", "marker-end", "markerWidth", "markerHeight", "markerUnits",
        "refX", "refY", "orient", "patternUnits", "patternContentUnits", "patternTransform",
        // gradients
        "offset", "stop-color", "stop-opacity", "gradientUnits", "gradientTransform", "spreadMethod",
        // text
        "font-family", "font-size", "font-style", "font-weight", "font-variant", "font-stretch",
        "text-anchor", "text-align", "display-align", "line-increment", "letter-spacing", "word-spacing",
        "text-decoration", "dominant-baseline", "alignment-baseline", "baseline-shift", "writing-mode",
        "direction", "startOffset", "method", "spacing",
        // fonts drawn in the document
        "unicode", "glyph-name", "horiz-adv-x", "horiz-origin-x", "vert-adv-y", "units-per-em", "ascent",
        "descent", "unicode-range", "k", "u1", "u2", "g1", "g2", "arabic-form", "lang",
        // conditions
        "requiredFeatures", "requiredExtensions", "requiredFormats", "requiredFonts", "systemLanguage",
        // animation
        "attributeName", "attributeType", "from", "to", "by", "values", "keyTimes", "keySplines",
        "keyPoints", "calcMode", "begin", "dur", "end", "min", "max", "restart", "repeatCount", "repeatDur",
        "additive", "accumulate", "type", "path",
        // <style>
        "media",
    });
    return names;
}

bool is_name_char(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
           || c == QLatin1Char(':');
}

// "#name": a part of this same document.
bool is_fragment(QStringView ref)
{
    // The size test refuses both "" and a bare "#", and makes front() valid on an empty view. "#a"
    // passes; "b.svg#a" does not, since it names another file first.
    if (ref.size() < 2 || ref.front() != QLatin1Char('#')) return false;
    for (const QChar c : ref.sliced(1))
        if (!is_name_char(c)) return false;
    return true;
}

// CSS (a style attribute, a <style> element) or an attribute value that may hold url():
// true when it refers to nothing but parts of this document. Escapes could spell url or
// @import in a way a plain search misses: text with a backslash is not taken either.
bool refers_only_inside(QStringView css)
{
    if (css.contains(QLatin1Char('\\'))) return false;
    // Tested apart from url() because @import may name its sheet as a plain quoted string.
    if (css.contains(QLatin1String("@import"), Qt::CaseInsensitive)) return false;
    // CSS ignores case here, so URL( counts too. The search also hits "url" inside longer words;
    // without a bracket after it, that is no reference and the search goes on three characters
    // later.
    for (qsizetype at = css.indexOf(QLatin1String("url"), 0, Qt::CaseInsensitive); at >= 0;
         at = css.indexOf(QLatin1String("url"), at + 3, Qt::CaseInsensitive)) {
        qsizetype open = at + 3;
        while (open < css.size() && css[open].isSpace()) ++open;
        if (open >= css.size() || css[open] != QLatin1Char('(')) continue;
        // The first bracket ends the target even inside quotes. For url("a)b") the target becomes
        // "a with its opening quote, which is no fragment, so such text is refused rather than
        // misread.
        const qsizetype close = css.indexOf(QLatin1Char(')'), open);
        if (close < 0) return false;
        // In "fill:url( '#g1' )", `at` is 5, `open` 8 and `close` 16; the seven characters between
        // are trimmed to '#g1' in its quotes, and then to #g1.
        QStringView target = css.sliced(open + 1, close - open - 1).trimmed();
        // The minimum of two keeps a lone quote from matching itself as both ends, which would ask
        // sliced() for a length of -1.
        if (target.size() >= 2 && (target.front() == QLatin1Char('"') || target.front() == QLatin1Char('\''))
            && target.back() == target.front())
            target = target.sliced(1, target.size() - 2).trimmed();
        if (!is_fragment(target)) return false;
    }
    return true;
}

// The media type of a raster picture by its first bytes, or nothing.
const char *raster_type(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return "image/gif";
    if (bytes.startsWith("BM")) return "image/bmp";
    // RIFF is a container for other formats too: its name takes bytes 0-3, a length bytes 4-7, and
    // the kind of content bytes 8-11, hence the twelve bytes needed.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return "image/webp";
    return nullptr;
}

// An <image>'s reference as it is drawn: a data: URI rebuilt from the bytes it carries when
// they are a raster picture or an SVG drawing (cleaned); empty when it is anything else.
QString picture_reference(QStringView href, int depth)
{
    const QStringView ref = href.trimmed();
    if (!ref.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return {};
    const qsizetype comma = ref.indexOf(QLatin1Char(','));
    if (comma < 0) return {};
    // 5 is the length of "data:", which holds no comma, so `comma` is at least 5 and the length
    // cannot go negative. "data:,x" gives an empty header.
    const QStringView header = ref.sliced(5, comma - 5).trimmed();
    const QByteArray payload = ref.sliced(comma + 1).toLatin1();
    QByteArray bytes;
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // Base64 in XML is often wrapped over lines. The decoding below stops at any foreign
        // character, so white space has to go first.
        QByteArray compact;
        compact.reserve(payload.size());
        for (const char c : payload)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return {};
        bytes = *decoded;
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    // The type written comes from the bytes, not from the header: a GIF announced as image/png
    // leaves here as image/gif.
    if (const char *type = raster_type(bytes))
        return QStringLiteral("data:%1;base64,%2").arg(QLatin1String(type), QString::fromLatin1(bytes.toBase64()));
    // A drawing already at the limit keeps its raster pictures but loses the drawings inside it.
    // This ends the recursion between clean_svg and this function.
    if (depth + 1 > kDrawingNestingLimit) return {};
    // The inner drawing may be gzipped; what is written is the unpacked, rebuilt text. If it is
    // refused, only this picture is lost, and the outer drawing goes on.
    const CleanDrawing inner = clean_svg(bytes, depth + 1);
    if (!inner.ok()) return {};
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(inner.svg.toBase64());
}

// A single pass from m_in to m_out. An element is either written with its start and end, or read
// past up to its end tag, so the output stays balanced. The reader is used up by run(), so each
// document needs its own object.
class Cleaner {
public:
    Cleaner(const QByteArray &document, int depth) : m_in(document), m_out(&m_svg), m_depth(depth) {}

    CleanDrawing run()
    {
        m_out.setAutoFormatting(false);
        m_out.writeStartDocument();
        bool rootSeen = false;
        while (!m_in.atEnd()) {
            switch (m_in.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!rootSeen) {
                    if (!isSvgElement() || m_in.name() != QLatin1String("svg"))
                        return refuse(QStringLiteral("The file is not an SVG drawing."));
                    rootSeen = true;
                    // Declared before any element is open, both namespaces land on the root about
                    // to be written. Elements then need no prefix, and references can be written
                    // as xlink:href.
                    m_out.writeDefaultNamespace(kSvgNamespace);
                    m_out.writeNamespace(kXlinkNamespace, QStringLiteral("xlink"));
                }
                startElement();
                break;
            // Only elements that startElement() opened get here: those it drops, and <style>, have
            // had their end tags consumed there.
            case QXmlStreamReader::EndElement: m_out.writeEndElement(); break;
            case QXmlStreamReader::Characters: m_out.writeCharacters(m_in.text().toString()); break;
            case QXmlStreamReader::EntityReference:
                // An entity the reader did not expand: one from outside the document.
                return refuse(QStringLiteral("The drawing refers to entities outside it."));
            default: break;   // the DOCTYPE, processing instructions and comments stay behind
            }
        }
        // A syntax error also ends the loop, including one met while skipping an element. What
        // m_svg holds by then is incomplete and is discarded.
        if (m_in.hasError())
            return refuse(QStringLiteral("The drawing cannot be read (%1, line %2).")
                              .arg(m_in.errorString())
                              .arg(m_in.lineNumber()));
        if (!rootSeen) return refuse(QStringLiteral("The file is not an SVG drawing."));
        m_out.writeEndDocument();
        return {m_svg, {}};
    }

private:
    static CleanDrawing refuse(const QString &why) { return {{}, why}; }

    bool isSvgElement() const
    {
        // Elements without a namespace count as SVG, so a file that forgot its xmlns is accepted
        // and comes out with one.
        return m_in.namespaceUri().isEmpty() || m_in.namespaceUri() == kSvgNamespace;
    }

    void startElement()
    {
        const QString name = m_in.name().toString();
        if (!isSvgElement() || !kept_elements().contains(name)) {
            m_in.skipCurrentElement();
            return;
        }
        // Taken before readElementText() below moves the reader on from this start tag.
        const QXmlStreamAttributes attributes = m_in.attributes();
        QString href;
        for (const QXmlStreamAttribute &a : attributes) {
            // Compares the local name alone, so href and xlink:href both match. Once one is
            // accepted, a later one is ignored.
            if (a.name() != QLatin1String("href") || !href.isEmpty()) continue;
            href = name == QLatin1String("image") ? picture_reference(a.value(), m_depth)
                   : is_fragment(a.value().trimmed()) ? a.value().trimmed().toString()
                                                      : QString();
            if (href.isEmpty()) break;   // the first reference decides
        }
        // A picture that is not inside the document is not drawn at all.
        if (name == QLatin1String("image") && href.isEmpty()) {
            m_in.skipCurrentElement();
            return;
        }
        if (name == QLatin1String("style")) {
            // Its text is CSS: kept whole when it refers to nothing outside, else left out.
            const QString css = m_in.readElementText(QXmlStreamReader::SkipChildElements);
            if (m_in.hasError() || !refers_only_inside(css)) return;
            m_out.writeStartElement(kSvgNamespace, name);
            writeAttributes(attributes, {});
            m_out.writeCharacters(css);
            m_out.writeEndElement();
            return;
        }
        m_out.writeStartElement(kSvgNamespace, name);
        writeAttributes(attributes, href);
    }

    void writeAttributes(const QXmlStreamAttributes &attributes, const QString &href)
    {
        for (const QXmlStreamAttribute &a : attributes) {
            const QStringView ns = a.namespaceUri();
            if (ns == kXmlNamespace && a.name() == QLatin1String("space")) {
                m_out.writeAttribute(kXmlNamespace, QStringLiteral("space"), a.value().toString());
                continue;
            }
            if (!ns.isEmpty() || !kept_attributes().contains(a.name().toString())) continue;
            // Every attribute is tested, not just style: fill="url(#g)" stays, fill="url(b.png)"
            // is dropped while its element remains. A backslash in any value, even an id, costs
            // that attribute.
            if (!refers_only_inside(a.value())) continue;
            m_out.writeAttribute(a.name().toString(), a.value().toString());
        }
        // A plain href and an xlink:href both come out in this one form, with the value
        // startElement() approved. The loop above writes neither, as href is not among the kept
        // names.
        if (!href.isEmpty()) m_out.writeAttribute(kXlinkNamespace, QStringLiteral("href"), href);
    }

    QXmlStreamReader m_in;
    // Must stay declared before m_out, which is constructed with its address.
    QByteArray m_svg;
    QXmlStreamWriter m_out;
    int m_depth;
};

} // namespace

QByteArray gunzip_bounded(const QByteArray &packed, qint64 limit, bool *tooLarge)
{
    *tooLarge = false;
    // Zeroed so that zlib uses its own allocation functions.
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and checksum, and nothing else.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    QByteArray out;
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        const qint64 produced = qint64(sizeof chunk) - z.avail_out;
        // Checked before appending, so `out` never exceeds the limit and at most one chunk is
        // unpacked beyond it, however far the data would expand.
        if (out.size() + produced > limit) {
            *tooLarge = true;
            break;
        }
        out.append(chunk, qsizetype(produced));
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;   // the stream ends early
    }
    inflateEnd(&z);
    // Data that stops early or fails its checksum never reaches Z_STREAM_END, and what was
    // unpacked until then is not returned.
    return status == Z_STREAM_END && !*tooLarge ? out : QByteArray();
}

CleanDrawing clean_svg(const QByteArray &file, int depth)
{
    // Applies to the file as it comes, packed or not; the same limit is applied again to the
    // unpacked size. Nested drawings pass through here too.
    if (file.size() > kDrawingSizeLimit) return {{}, QStringLiteral("The drawing is too large.")};
    QByteArray document = file;
    if (document.startsWith("\x1f\x8b")) {
        bool tooLarge = false;
        document = gunzip_bounded(file, kDrawingSizeLimit, &tooLarge);
        if (document.isEmpty())
            return {{}, tooLarge ? QStringLiteral("The compressed drawing is too large once unpacked.")
                                 : QStringLiteral("The compressed drawing is damaged.")};
        if (document.startsWith("\x1f\x8b"))
            return {{}, QStringLiteral("The compressed drawing holds another compressed file, which is not unpacked.")};
    }
    return Cleaner(document, depth).run();
}

} // namespace kpx
