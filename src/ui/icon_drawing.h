// Drawing an icon by key in one colour: the SVG file `icons/<key>.svg` beside the program when
// there is one that reads, else the drawing built into the program. Main thread only.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvo::ui {

// The folder `icons` beside the running program (from /proc/self/exe).
std::filesystem::path programIconFolder();

// The file outlines of one icons folder, read once per key: a file that is missing, not UTF-8 or
// faulty is remembered as none for the rest of the run.
class IconLibrary {
public:
    explicit IconLibrary(std::filesystem::path folder);
    // The process's library over programIconFolder().
    static IconLibrary& shared();

    // The key's outline in the unit square with its fill rule, or null when it has none.
    const QPainterPath* outline(const std::string& key);
    bool isCached(const std::string& key) const { return cache_.count(key) != 0; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::unordered_map<std::string, std::optional<QPainterPath>> cache_;
};

// The keys with a drawing built into the program, in the table's order ("link" and "count-in"
// are drawn by code of their own and are not among them).
const std::vector<std::string>& builtInIconKeys();
// Adds the key's built-in drawing, in unit coordinates, to the two paths; false when it has none.
bool addBuiltInIcon(const std::string& key, QPainterPath& fill, QPainterPath& stroke);
// Strokes do not thin below 1.4 points however small the icon.
double iconStrokeWidth(double width);

// Where the "count-in" digits go: each digit's left edge, baseline and font size in points.
struct CountInDigit {
    double x, baseline, size;
};
std::vector<CountInDigit> countInLayout(const QRectF& rect,
                                        const std::function<double(int digit, double size)>& advance);

// Draws the key's icon into `rect` (unit (0, 0) at its top-left) in `colour`. The painter's own
// pen, brush and state are left as they were.
void drawIcon(QPainter& painter, IconLibrary& library, const std::string& key, const QColor& colour,
              const QRectF& rect);
void drawIcon(QPainter& painter, const std::string& key, const QColor& colour, const QRectF& rect);

}  // namespace kelvo::ui
