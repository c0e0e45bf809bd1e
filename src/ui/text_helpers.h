// Text and glyph helpers shared by many views.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include "ui/theme.h"

class QPainter;

namespace kelvo::ui {

// The font cache slot of a point size: its integer part clamped to 1..39.
int textFontSlot(double size);
// The cached font of that slot (the system font, or the monospaced one), made at the size of the
// first request that lands in it.
const QFont& textFont(bool monospaced, double size);

// Left-aligned from the rectangle's top left, wrapped at words and clipped; no colour is ink.
void drawTextInRect(QPainter& p, const QString& text, const ThemeColour* colour, bool monospaced, const QRectF& rect,
                    double size);
// The monospaced point size, from `size` down to `least` in half points, at which one line of text
// fits `width`; `least` when even that is wider.
double fittedMonoSize(const QString& text, double width, double size, double least);
void drawTextOnBaseline(QPainter& p, const QString& text, const QFont& font, const QColor& colour, double x,
                        double baseline, double width);
// The chain-link glyph of Macro links.
void drawLinkGlyph(QPainter& p, const QColor& colour, const QRectF& rect);
double linkGlyphLineWidth(const QRectF& rect);

const ThemeColour& linkBlue();
const ThemeColour& laneViolet();

}  // namespace kelvo::ui
