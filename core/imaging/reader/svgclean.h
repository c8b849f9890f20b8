// SPDX-License-Identifier: MIT
// An SVG drawing made safe to draw: parsed with a real XML reader and written again from a list
// of the elements and attributes that draw something, so that what reaches the renderer cannot
// name any other file. What is left out: the DOCTYPE and its entities, processing instructions
// (xml-stylesheet), comments, elements and attributes of other vocabularies or not on the lists,
// and every reference that is not inside the document: an href in any namespace, CSS url() and
// @import, in attributes and in <style>. What stays: references to the document's own parts
// ("#id", url(#id)) and pictures carried in the document as data: URIs of raster pictures (PNG,
// JPEG, GIF, BMP, WebP), checked by their bytes; a data: SVG inside is cleaned the same way, a
// few levels deep.
#pragma once

#include <QByteArray>
#include <QString>

namespace kpx {

// The largest SVG document cleaned, as it is in the file and unpacked from an .svgz.
inline constexpr qint64 kDrawingSizeLimit = 16ll * 1024 * 1024;
// How many data: SVG drawings may sit inside each other; deeper ones are left out.
inline constexpr int kDrawingNestingLimit = 3;

struct CleanDrawing {
    QByteArray svg;      // the cleaned document in UTF-8, when `refusal` is empty
    QString refusal;     // one line saying why the document is not drawn
    bool ok() const { return refusal.isEmpty(); }
};

// Cleans an SVG file's bytes: a gzip stream (.svgz) is unpacked first, once (a gzip stream
// inside is refused); the text may be in UTF-8, UTF-16 or UTF-32 (byte order marks, or the
// encoding its XML declaration names). A document the XML reader cannot read, or whose root
// is not <svg>, is refused. `depth` counts the drawings this one sits inside.
CleanDrawing clean_svg(const QByteArray &file, int depth = 0);

// The bytes of a gzip stream unpacked, or empty when it is damaged or unpacks to more than
// `limit` bytes (`tooLarge` says which).
QByteArray gunzip_bounded(const QByteArray &packed, qint64 limit, bool *tooLarge);

} // namespace kpx
