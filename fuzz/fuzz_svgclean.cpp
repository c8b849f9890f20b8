// SPDX-License-Identifier: MIT
// Any bytes through the SVG cleaner. Checks what the renderer relies on: a cleaned document
// is well-formed XML with an <svg> root, holds no DOCTYPE, entity or processing instruction,
// and every reference left in it is a part of the document itself or a data: URI of a raster
// picture or of an SVG drawing (itself clean, a few levels deep).
#include "core/imaging/reader/svgclean.h"

#include <QXmlStreamReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "svg cleaner invariant broken: %s\n", what);
    std::abort();
}

bool refers_inside(QStringView value)
{
    for (qsizetype at = value.indexOf(QLatin1String("url("), 0, Qt::CaseInsensitive); at >= 0;
         at = value.indexOf(QLatin1String("url("), at + 4, Qt::CaseInsensitive)) {
        const QStringView target = value.sliced(at + 4).trimmed();
        if (!target.startsWith(QLatin1Char('#')) && !target.startsWith(QLatin1String("'#"))
            && !target.startsWith(QLatin1String("\"#")))
            return false;
    }
    return !value.contains(QLatin1String("@import"), Qt::CaseInsensitive);
}

void check_clean(const QByteArray &svg, int depth)
{
    check(depth <= kpx::kDrawingNestingLimit, "drawings nested past the limit");
    QXmlStreamReader xml(svg);
    bool root = false;
    int inStyle = 0;   // text inside <style> is CSS
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD: check(false, "a DOCTYPE"); break;
        case QXmlStreamReader::EntityReference: check(false, "an entity reference"); break;
        case QXmlStreamReader::ProcessingInstruction: check(false, "a processing instruction"); break;
        case QXmlStreamReader::Characters:
            if (inStyle) check(refers_inside(xml.text()) && !xml.text().contains(QLatin1Char('\\')), "a reference outside in CSS");
            break;
        case QXmlStreamReader::EndElement: inStyle -= xml.name() == QLatin1String("style"); break;
        case QXmlStreamReader::StartElement:
            inStyle += xml.name() == QLatin1String("style");
            if (!root) check(xml.name() == QLatin1String("svg"), "the root is not <svg>");
            root = true;
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (a.name() == QLatin1String("href")) {
                    const QStringView v = a.value();
                    if (v.startsWith(QLatin1String("data:image/svg+xml;base64,"))) {
                        const auto inner = QByteArray::fromBase64Encoding(v.sliced(26).toLatin1());
                        check(bool(inner), "a data: SVG that is not base64");
                        check_clean(*inner, depth + 1);
                    } else {
                        check(v.startsWith(QLatin1Char('#')) || v.startsWith(QLatin1String("data:image/")),
                              "an href outside the document");
                    }
                } else {
                    check(refers_inside(a.value()), "a reference outside in an attribute");
                }
            }
            break;
        default: break;
        }
    }
    check(!xml.hasError(), "the cleaned document is not well-formed");
    check(root, "no root element");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const kpx::CleanDrawing cleaned = kpx::clean_svg(bytes);
    if (cleaned.ok()) check_clean(cleaned.svg, 0);
    else check(!cleaned.refusal.isEmpty() && !cleaned.refusal.contains(QLatin1Char('\n')), "a refusal of more than one line");
    return 0;
}
