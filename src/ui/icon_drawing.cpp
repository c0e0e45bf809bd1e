/*
 * Finds an icon's shape by key and paints it in one colour. drawIcon sends "link" and "count-in"
 * to drawing code of their own; for other keys it asks the IconLibrary for a file outline and
 * falls back to addBuiltInIcon. Both sources give paths in the unit square, which drawIcon maps to
 * the target rectangle just before painting. The library reads, checks, parses and normalizes a
 * file on the first request for its key, then answers from its cache, failures included.
 */
#include "ui/icon_drawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ui/icons/icon_reader.h"
#include "ui/text_helpers.h"

namespace kelvo::ui {

std::filesystem::path programIconFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the relative path makes the folder depend on the current
    // working directory.
    if (error) return "icons";
    return program.parent_path() / "icons";
}

IconLibrary::IconLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

IconLibrary& IconLibrary::shared() {
    // Built on the first call, so the program folder is looked up once and the cache lasts as long
    // as the process.
    static IconLibrary library(programIconFolder());
    return library;
}

namespace {

bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        // The lead byte tells how many continuation bytes follow. 0xC0 and 0xC1 fall through to
        // the refusal, since they could begin nothing but overlong forms, and so does a stray
        // continuation byte.
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, before the loop below reads its
        // bytes: E2 82 alone has extra 2 but size 2.
        if (extra > 0 && i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        const auto next = extra > 0 ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Four lead bytes narrow the range of the second byte. For example, ED A0 80 would be the
        // surrogate U+D800 and is refused, as A0 is above 9F.
        if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) || (c == 0xF0 && next < 0x90) ||
            (c == 0xF4 && next > 0x8F)) {
            return false;  // overlong forms, surrogates, beyond U+10FFFF
        }
        i += std::size_t(extra) + 1;
    }
    return true;
}

// The file's text, or none when it is missing, larger than the reader takes, or not UTF-8.
std::optional<std::string> readIconFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    // One byte more than the limit is requested, so an oversized file shows itself without being
    // read whole.
    text.resize(icons::maxDocumentBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer sets the fail and end-of-file bits, which is the normal case
    // here; bad() reports a real read error. gcount then gives the length that was read.
    if (in.bad()) return std::nullopt;
    text.resize(std::size_t(in.gcount()));
    if (text.size() > icons::maxDocumentBytes || !validUtf8(text)) return std::nullopt;
    return text;
}

QPainterPath pathOf(const icons::Icon& icon) {
    QPainterPath path;
    for (const icons::Element& e : icon.elements) {
        switch (e.op) {
            case icons::Op::Move: path.moveTo(e.x[0], e.y[0]); break;
            case icons::Op::Line: path.lineTo(e.x[0], e.y[0]); break;
            // The first two pairs are the control points and the third is the end point.
            case icons::Op::Cubic: path.cubicTo(e.x[0], e.y[0], e.x[1], e.y[1], e.x[2], e.y[2]); break;
            case icons::Op::Close: path.closeSubpath(); break;
        }
    }
    path.setFillRule(icon.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return path;
}

}  // namespace

const QPainterPath* IconLibrary::outline(const std::string& key) {
    // These keys skip the folder and the cache. For "loop", the null answer means drawIcon uses
    // the built-in drawing even if the folder holds a loop.svg.
    if (key == "link" || key == "count-in" || key == "loop") return nullptr;
    auto found = cache_.find(key);
    if (found == cache_.end()) {
        std::optional<QPainterPath> path;
        // A key is a file name inside the folder, never a path out of it.
        const bool plainName = !key.empty() && key.find('/') == std::string::npos && key != "." && key != "..";
        if (const auto text = plainName ? readIconFile(folder_ / (key + ".svg")) : std::nullopt) {
            icons::Icon icon;
            std::string error;
            if (icons::parse(*text, icon, error)) {
                // Fits the outline into the unit square with a margin of 0.06, so its longer side
                // spans 0.88. This must come before pathOf, which copies the coordinates as they
                // are.
                icons::normalize(icon, 0.06f);
                path = pathOf(icon);
            }
        }
        // Stored even when `path` is empty, so a failed key is not read again. Elements of an
        // unordered_map keep their address when it grows and nothing here erases them, so the
        // returned pointer stays valid while the library lives.
        found = cache_.emplace(key, std::move(path)).first;
    }
    return found->second ? &*found->second : nullptr;
}

namespace {

void addPolygon(QPainterPath& path, std::initializer_list<QPointF> points) {
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // QPainterPath::addPolygon leaves its subpath open; this joins the last point to the first.
    path.closeSubpath();
}

void addRounded(QPainterPath& path, double x, double y, double w, double h, double r) {
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
}

// An arc of radius r around (cx, cy) whose point at angle a (degrees) is (cx + r·cos a, cy + r·sin a),
// y downwards, from angle `from` to angle `to`, begun with a move to its start.
void addArc(QPainterPath& path, double cx, double cy, double r, double from, double to) {
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Qt counts its angles the other way round in y-down coordinates.
    path.arcMoveTo(box, -from);
    // arcMoveTo has to come first, because arcTo would otherwise draw a connecting line from the
    // path's current position. An arc from 180 to 360 runs from the left point over the top to the
    // right point.
    path.arcTo(box, -from, -(to - from));
}

// Adds an open polyline. It begins with a move, so several calls on one path give separate
// strokes.
void lines(QPainterPath& path, std::initializer_list<QPointF> points) {
    bool first = true;
    for (const QPointF& p : points) {
        if (first) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
        first = false;
    }
}

}  // namespace

const std::vector<std::string>& builtInIconKeys() {
    // Kept by hand in step with the branches of addBuiltInIcon: a drawing added there needs its
    // key here too.
    static const std::vector<std::string> keys = {
        "play",  "pause",  "stop",     "record", "rewind", "forward", "loop", "metronome", "mute",    "solo", "drums",
        "synth", "series", "parallel", "wait",   "reset",  "close",   "plus", "mixer",     "sparkle", "sends"};
    return keys;
}

// Shapes in `fill` get filled, and shapes in `stroke` get a line whose width depends on the final
// size. The additions are appended to what the paths hold, and an unknown key leaves both
// untouched.
bool addBuiltInIcon(const std::string& key, QPainterPath& fill, QPainterPath& stroke) {
    if (key == "play") {
        addPolygon(fill, {{0.3, 0.2}, {0.3, 0.8}, {0.8, 0.5}});
    } else if (key == "pause") {
        addRounded(fill, 0.27, 0.22, 0.16, 0.56, 0.03);
        addRounded(fill, 0.57, 0.22, 0.16, 0.56, 0.03);
    } else if (key == "stop") {
        addRounded(fill, 0.26, 0.26, 0.48, 0.48, 0.06);
    } else if (key == "record") {
        fill.addEllipse(QRectF(0.23, 0.23, 0.54, 0.54));
    } else if (key == "rewind") {
        addPolygon(fill, {{0.5, 0.28}, {0.5, 0.72}, {0.14, 0.5}});
        addPolygon(fill, {{0.86, 0.28}, {0.86, 0.72}, {0.5, 0.5}});
    } else if (key == "forward") {
        addPolygon(fill, {{0.14, 0.28}, {0.14, 0.72}, {0.5, 0.5}});
        addPolygon(fill, {{0.5, 0.28}, {0.5, 0.72}, {0.86, 0.5}});
    } else if (key == "loop") {
        addPolygon(fill, {{0.62, 0.13}, {0.86, 0.29}, {0.62, 0.45}});
        addPolygon(fill, {{0.38, 0.55}, {0.14, 0.71}, {0.38, 0.87}});
        // The second half of the arrows is the first turned by 180 degrees about (0.5, 0.5):
        // (0.17, 0.6) becomes (0.83, 0.4). Each line runs 0.04 into its arrowhead, so no gap shows
        // between them.
        stroke.moveTo(0.17, 0.6);
        stroke.lineTo(0.17, 0.47);
        stroke.cubicTo(0.17, 0.37, 0.25, 0.29, 0.35, 0.29);
        stroke.lineTo(0.66, 0.29);
        stroke.moveTo(0.83, 0.4);
        stroke.lineTo(0.83, 0.53);
        stroke.cubicTo(0.83, 0.63, 0.75, 0.71, 0.65, 0.71);
        stroke.lineTo(0.34, 0.71);
    } else if (key == "metronome") {
        addPolygon(fill, {{0.42, 0.16}, {0.58, 0.16}, {0.74, 0.84}, {0.26, 0.84}});
        lines(stroke, {{0.5, 0.68}, {0.76, 0.26}});
    } else if (key == "mute") {
        addPolygon(fill, {{0.14, 0.4}, {0.3, 0.4}, {0.48, 0.24}, {0.48, 0.76}, {0.3, 0.6}, {0.14, 0.6}});
        lines(stroke, {{0.62, 0.4}, {0.84, 0.62}});
        lines(stroke, {{0.62, 0.62}, {0.84, 0.4}});
    } else if (key == "solo") {
        addRounded(fill, 0.16, 0.52, 0.14, 0.28, 0.05);
        addRounded(fill, 0.7, 0.52, 0.14, 0.28, 0.05);
        // The band's ends, at (0.2, 0.56) and (0.8, 0.56), land inside the two cups.
        addArc(stroke, 0.5, 0.56, 0.3, 180, 360);
    } else if (key == "drums") {
        fill.addEllipse(QRectF(0.18, 0.3, 0.64, 0.2));
        // The body starts at the ellipse's middle, y 0.4, so the upper half of the ellipse forms a
        // rounded top.
        fill.addRect(QRectF(0.18, 0.4, 0.64, 0.3));
        lines(stroke, {{0.3, 0.12}, {0.46, 0.34}});
        lines(stroke, {{0.7, 0.12}, {0.54, 0.34}});
    } else if (key == "synth") {
        fill.addRect(QRectF(0.27, 0.26, 0.1, 0.28));
        fill.addRect(QRectF(0.45, 0.26, 0.1, 0.28));
        fill.addRect(QRectF(0.63, 0.26, 0.1, 0.28));
        stroke.addRect(QRectF(0.14, 0.26, 0.72, 0.5));
    } else if (key == "series") {
        addRounded(fill, 0.1, 0.43, 0.52, 0.14, 0.04);
        addPolygon(fill, {{0.56, 0.24}, {0.9, 0.5}, {0.56, 0.76}});
    } else if (key == "parallel") {
        addRounded(fill, 0.29, 0.18, 0.13, 0.64, 0.04);
        addRounded(fill, 0.58, 0.18, 0.13, 0.64, 0.04);
        addRounded(fill, 0.06, 0.44, 0.27, 0.12, 0.04);
        addRounded(fill, 0.67, 0.44, 0.27, 0.12, 0.04);
    } else if (key == "wait") {
        addRounded(fill, 0.2, 0.06, 0.6, 0.1, 0.03);
        addRounded(fill, 0.2, 0.84, 0.6, 0.1, 0.03);
        addPolygon(fill, {{0.5, 0.62}, {0.66, 0.82}, {0.34, 0.82}});
        // The two outlines mirror each other about y 0.5 and pinch together at the centre.
        lines(stroke, {{0.29, 0.16}, {0.29, 0.24}, {0.5, 0.5}, {0.71, 0.24}, {0.71, 0.16}});
        lines(stroke, {{0.29, 0.84}, {0.29, 0.76}, {0.5, 0.5}, {0.71, 0.76}, {0.71, 0.84}});
    } else if (key == "reset") {
        addPolygon(fill, {{0.36, 0.25}, {0.54, 0.11}, {0.54, 0.39}});
        // The angle falls from 210 to -80, so the arc runs 290 degrees anticlockwise on screen, by
        // way of the bottom, and ends near (0.55, 0.25) at the back of the arrowhead.
        addArc(stroke, 0.5, 0.55, 0.3, 210, -80);
    } else if (key == "close") {
        lines(stroke, {{0.27, 0.27}, {0.73, 0.73}});
        lines(stroke, {{0.73, 0.27}, {0.27, 0.73}});
    } else if (key == "plus") {
        fill.addRect(QRectF(0.44, 0.2, 0.12, 0.6));
        fill.addRect(QRectF(0.2, 0.44, 0.6, 0.12));
    } else if (key == "mixer") {
        addRounded(fill, 0.16, 0.55, 0.2, 0.14, 0.04);
        addRounded(fill, 0.4, 0.25, 0.2, 0.14, 0.04);
        addRounded(fill, 0.64, 0.45, 0.2, 0.14, 0.04);
        // The rails pass through the middles of the three knobs, for example 0.16 + 0.2 / 2 =
        // 0.26.
        for (double x : {0.26, 0.5, 0.74}) lines(stroke, {{x, 0.14}, {x, 0.86}});
    } else if (key == "sparkle") {
        // The points touch the edges of the unit square, so this icon fills its rectangle without
        // a margin. The doubled control points near the centre pull the sides inwards.
        fill.moveTo(0.5, 0);
        fill.cubicTo(0.56, 0.44, 0.56, 0.44, 1, 0.5);
        fill.cubicTo(0.56, 0.56, 0.56, 0.56, 0.5, 1);
        fill.cubicTo(0.44, 0.56, 0.44, 0.56, 0, 0.5);
        fill.cubicTo(0.44, 0.44, 0.44, 0.44, 0.5, 0);
        fill.closeSubpath();
    } else if (key == "sends") {
        // The bars shrink to the right but stay centred on y 0.5, for example 0.3574 + 0.2852 / 2,
        // while the gaps narrow from 0.12 to 0.1 to 0.08.
        addRounded(fill, 0.15, 0.19, 0.1, 0.62, 0.04);
        addRounded(fill, 0.37, 0.25138, 0.1, 0.49724, 0.04);
        addRounded(fill, 0.57, 0.30718, 0.1, 0.38564, 0.04);
        addRounded(fill, 0.75, 0.3574, 0.1, 0.2852, 0.04);
    } else {
        return false;
    }
    return true;
}

double iconStrokeWidth(double width) { return std::max(0.09 * width, 1.4); }

// Sets the digits 1 to 4 in growing sizes on a shared baseline. The caller supplies the text
// measurement, so the layout needs no painter. In a rectangle 100 high at y 0, the sizes are 36,
// 46, 58 and 72 and the baseline is 88.
std::vector<CountInDigit> countInLayout(const QRectF& rect,
                                        const std::function<double(int digit, double size)>& advance) {
    std::vector<CountInDigit> digits;
    const double baseline = rect.y() + 0.88 * rect.height();
    double x = rect.x() + 0.02 * rect.width();
    const double sizes[] = {0.36, 0.46, 0.58, 0.72};
    for (int i = 0; i < 4; ++i) {
        const double size = sizes[i] * rect.height();
        digits.push_back({x, baseline, size});
        // Stepping by 0.86 of the measured advance sets the digits closer than normal text.
        x += 0.86 * advance(i + 1, size);
    }
    return digits;
}

namespace {

// A semibold system font of `size` points, in the view's units (a logical pixel a point).
QFont countInFont(const QPainter& painter, double size) {
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::DemiBold);
    app::setTypeSize(font, size, painter.device());
    return font;
}

void drawCountIn(QPainter& painter, const QColor& colour, const QRectF& rect) {
    // Measures with the same font and device that the drawing below uses, so the spacing fits the
    // painted digits.
    const auto advance = [&](int digit, double size) {
        return QFontMetricsF(countInFont(painter, size), painter.device()).horizontalAdvance(QString::number(digit));
    };
    painter.save();
    painter.setPen(colour);
    int digit = 1;
    for (const CountInDigit& d : countInLayout(rect, advance)) {
        painter.setFont(countInFont(painter, d.size));
        painter.drawText(QPointF(d.x, d.baseline), QString::number(digit++));
    }
    painter.restore();
}

}  // namespace

void drawIcon(QPainter& painter, IconLibrary& library, const std::string& key, const QColor& colour,
              const QRectF& rect) {
    if (key == "link") {
        drawLinkGlyph(painter, colour, rect);
        return;
    }
    if (key == "count-in") {
        drawCountIn(painter, colour, rect);
        return;
    }
    QPainterPath fill, stroke;
    // Built-in shapes overlap, and winding fill keeps the overlap solid. Under the path's default
    // odd-even rule, the crossing of the two bars of "plus" would be a hole.
    fill.setFillRule(Qt::WindingFill);
    if (const QPainterPath* outline = library.outline(key)) {
        fill = *outline;
    } else {
        // The result can be ignored: for an unknown key both paths stay empty and nothing is
        // painted.
        addBuiltInIcon(key, fill, stroke);
    }
    const Qt::FillRule rule = fill.fillRule();
    QTransform toRect;
    // QTransform applies the later call to a point first, so points are scaled and then moved. For
    // a rectangle at (10, 5) with side 20, (0.5, 0.5) lands on (20, 15); the other order would
    // scale the offset too.
    toRect.translate(rect.x(), rect.y());
    toRect.scale(rect.width(), rect.height());
    fill = toRect.map(fill);
    // Set again after the mapping so that an even-odd file outline keeps its holes.
    fill.setFillRule(rule);
    painter.fillPath(fill, colour);
    if (!stroke.isEmpty()) {
        // The path is mapped before it is stroked, so the pen width counts in the painter's units
        // and is not scaled by toRect.
        painter.strokePath(toRect.map(stroke),
                           QPen(colour, iconStrokeWidth(rect.width()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

void drawIcon(QPainter& painter, const std::string& key, const QColor& colour, const QRectF& rect) {
    drawIcon(painter, IconLibrary::shared(), key, colour, rect);
}

}  // namespace kelvo::ui
