/*
 * Stores tip texts as a dynamic property on widgets and lays out and paints the bubble that shows
 * them. The text travels from TipView::setText into a rich-text document built by layoutFor, where
 * bracketed keys become images from keyCap. laidOut builds that document on demand, chooses where
 * the first line's keys go and records the width that wantedSize and paintEvent rely on. Setting a
 * new text drops the document, so the next request measures afresh.
 */
#include "ui/tip.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace kelvo::ui {

namespace {

constexpr const char* kTipProperty = "kelvoTipText";
// Equals the bubble width less 9 points of padding on each side: 340 - 18 = 322.
constexpr double kLayoutWidth = 322;
constexpr double kBubbleWidth = 340;

// A key is 1 to 16 characters without brackets or line breaks, so "[Return]" matches while "[]"
// does not.
const QRegularExpression& keyPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]\\n]{1,16})\\]"));
    return pattern;
}

const QRegularExpression& trailingPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\s*((?:\\[[^\\[\\]]{1,16}\\]\\s*)+)$"));
    return pattern;
}

// The right tab makes the keys end at `tab` instead of starting there. The bottom margin separates
// the head from body lines and is dropped when there are none.
QTextBlockFormat headStyle(bool several, bool keysAtEdge, double tab) {
    QTextBlockFormat format;
    format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(several ? 4 : 0);
    if (keysAtEdge) format.setTabPositions({QTextOption::Tab(tab, QTextOption::RightTab)});
    return format;
}

QTextBlockFormat bodyStyle() {
    QTextBlockFormat format;
    format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(3);
    return format;
}

QTextCharFormat charStyle(const QFont& font, const QColor& colour) {
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

// Appends the text with its bracketed keys as key caps; a bad bracket ends the scan and the rest
// stays plain text.
void appendWithCaps(QTextCursor& cursor, QTextDocument& document, const QString& text, const QTextCharFormat& format) {
    qsizetype p = 0;
    while (true) {
        const qsizetype open = text.indexOf('[', p);
        if (open < 0) break;
        const qsizetype close = text.indexOf(']', open);
        if (close < 0) break;
        const QString name = text.mid(open + 1, close - open - 1);
        // Leaving the loop keeps p before the bad bracket, so the final insert writes that bracket
        // and everything after it unchanged.
        if (name.isEmpty() || name.size() > 16) break;
        cursor.insertText(text.mid(p, open - p), format);
        // The cap is drawn at twice the resolution and shown at half its pixel width, so it stays
        // sharp on dense screens: a cap 21 points wide is an image of 42 pixels.
        const QImage cap = keyCap(name, 2);
        // Caps are named by their number in the document; a key's own text may not make a URL.
        const QString url = QStringLiteral("cap:%1").arg(document.property("caps").toInt());
        // The counter lives on the document because one document is filled by several calls;
        // restarting it per call would let a later cap replace an earlier one. An unset property
        // reads as 0, so the first cap is "cap:0".
        document.setProperty("caps", document.property("caps").toInt() + 1);
        document.addResource(QTextDocument::ImageResource, QUrl(url), cap);
        QTextImageFormat image;
        image.setName(url);
        image.setWidth(cap.width() / 2.0);
        image.setHeight(15);
        image.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        image.setFontLetterSpacing(2);
        // Centred on the line's text around it.
        image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor.insertImage(image);
        p = close + 1;
    }
    cursor.insertText(text.mid(p), format);
}

}  // namespace

QString tipText(const QWidget* view) { return view ? view->property(kTipProperty).toString() : QString(); }

void setTipText(QWidget* view, const QString& text) {
    if (!view || text == tipText(view)) return;
    // Setting an invalid QVariant removes a dynamic property, so clearing a tip leaves nothing
    // behind on the widget.
    view->setProperty(kTipProperty, text.isEmpty() ? QVariant() : QVariant(text));
    view->setAccessibleDescription(text.isEmpty() ? QString() : plainTipText(text));
}

QString plainTipText(const QString& text) {
    if (text.isEmpty()) return text;
    QString plain = text;
    return plain.replace(keyPattern(), QStringLiteral("\\1"));
}

// "Save [Ctrl] [S]" gives the text "Save" and the keys "[Ctrl] [S]". A head made only of keys,
// such as "[Esc]", matches at position 0 and is returned whole as text, so the line is not left
// with keys alone.
TipHead splitTrailingKeys(const QString& head) {
    const QRegularExpressionMatch match = trailingPattern().match(head);
    if (!match.hasMatch() || match.capturedStart(0) == 0) return {head, {}};
    return {head.left(match.capturedStart(0)), match.captured(1).trimmed()};
}

// The colours are resolved while drawing, so the image is fixed to the appearance of that moment.
QImage keyCap(const QString& name, qreal scale) {
    const QFont font = monoFont(9.5, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double nameWidth = metrics.horizontalAdvance(name);
    // Four points of room on each side of the name, and never narrower than high: a name 5.7 wide
    // gives 6 + 8 = 14, raised to 15, a square cap.
    const double w = std::max(std::ceil(nameWidth) + 8, 15.0);
    QImage image(QSize(int(std::ceil(w * scale)), int(std::ceil(15 * scale))), QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens on the image; from then on drawing is in points,
    // whatever the scale.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, w, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGray(0.24, 1).now());
    p.drawRoundedRect(box, 3, 3);
    strokeRoundedRect(p, themeGray(0.42, 1).now(), box, 3);
    p.setFont(font);
    p.setPen(inkColour().now());
    // Half a point above the exact centre.
    const double top = 15 / 2.0 - metrics.height() / 2 - 0.5;
    p.drawText(QRectF(w / 2 - nameWidth / 2, top, nameWidth + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, name);
    return image;
}

TipView::TipView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Neither repaints nor resizes: the caller asks wantedSize for the new size and calls update().
void TipView::setText(const QString& text) {
    text_ = text;
    laidOut_.reset();
    setAccessibleName(plainTipText(text));
}

// Builds a new document each time and leaves the view untouched, so laidOut can try variants. The
// first line is the head; the others are body lines in the softer ink. tabLocation matters only
// with keysAtEdge.
std::unique_ptr<QTextDocument> TipView::layoutFor(bool keysAtEdge, double tabLocation) const {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    const QStringList lines = text_.split('\n');
    const bool several = lines.size() > 1;
    const TipHead head = splitTrailingKeys(lines.isEmpty() ? QString() : lines[0]);
    const QTextCharFormat headChars = charStyle(monoFont(10, QFont::DemiBold), inkColour().now());
    const QTextCharFormat bodyChars = charStyle(monoFont(10), softInkColour().now());
    QTextCursor cursor(document.get());
    cursor.setBlockFormat(headStyle(several, keysAtEdge, tabLocation));
    appendWithCaps(cursor, *document, head.text, headChars);
    if (!head.keys.isEmpty()) {
        cursor.insertText(keysAtEdge ? QStringLiteral("\t") : QStringLiteral("  "), headChars);
        appendWithCaps(cursor, *document, head.keys, headChars);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        cursor.insertBlock(bodyStyle(), i == 1 ? headChars : bodyChars);
        appendWithCaps(cursor, *document, lines[i], bodyChars);
    }
    return document;
}

namespace {

// idealWidth is the width the text really uses once wrapped at `width`, so short texts report less
// than the limit.
double measuredWidth(QTextDocument& document, double width) {
    document.setTextWidth(width);
    return document.idealWidth();
}

}  // namespace

// Returns null for an empty text. Otherwise a plain layout is measured first. With trailing keys
// 18 points are added and the keys are set at that edge: a measured 150.2 becomes 151, then 169,
// and the layout gets 170.
QTextDocument* TipView::laidOut() {
    if (laidOut_ || text_.isEmpty()) return laidOut_.get();
    auto plain = layoutFor(false, 0);
    double w = std::min(std::ceil(measuredWidth(*plain, kLayoutWidth)), kLayoutWidth);
    const TipHead head = splitTrailingKeys(text_.section('\n', 0, 0));
    if (!head.keys.isEmpty()) {
        w = std::min(w + 18, kLayoutWidth);
        auto atEdge = layoutFor(true, w);
        // If the text does not fit with its keys at the edge, they go back inline after two
        // spaces. The extra point here and below keeps rounded-up text from wrapping at its own
        // width.
        if (std::ceil(measuredWidth(*atEdge, w + 1)) > w + 1) laidOut_ = layoutFor(false, 0);
        else laidOut_ = std::move(atEdge);
    } else {
        laidOut_ = layoutFor(false, 0);
    }
    laidWidth_ = w;
    laidOut_->setTextWidth(w + 1);
    return laidOut_.get();
}

// laidOut must run first, as it sets laidWidth_. A text 151 wide gives 151 + 18 = 169, and the
// widest one 322 + 18 = 340, the bubble's limit. The 14 added to the height is 7 points above and
// below.
QSizeF TipView::wantedSize() {
    QTextDocument* document = laidOut();
    if (!document) return {0, 0};
    document->setTextWidth(laidWidth_ + 1);
    const double measured = std::ceil(document->idealWidth());
    const double width = std::min(std::ceil(std::max(measured, laidWidth_)) + 18, kBubbleWidth);
    return {width, std::ceil(document->size().height()) + 14};
}

void TipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The widget's background is translucent, so the bubble's fill and outline are all that stands
    // behind the text.
    p.setBrush(surfaceGray(0.16, 1).now());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    strokeRoundedRect(p, themeGray(0.36, 1).now(), rect(), 6);
    if (QTextDocument* document = laidOut()) {
        // Moves the origin past the padding that wantedSize added; the clip that follows is in
        // these shifted coordinates.
        p.translate(9, 7);
        p.setClipRect(QRectF(0, 0, laidWidth_ + 1, height() - 12));
        document->drawContents(&p);
    }
}

}  // namespace kelvo::ui
