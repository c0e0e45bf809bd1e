// Icons drawn by key: file outlines over built-in drawings, the fallbacks, stroke widths and the
// count-in digits, checked on real raster images; a sheet of every icon is written as a PNG.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/unique_folder.h"
#include "ui/icon_drawing.h"
#include "ui/icons/icon_reader.h"

namespace icon_drawing_test {

using kelvo::ui::IconLibrary;

// One offscreen application for the process (fonts need one), unless another test's stands. It is
// deleted after the last test, which lets fontconfig's font data go before the leak check.
class GuiEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete application_;
        application_ = nullptr;
    }
    static void ensure() {
        if (QCoreApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        application_ = new QGuiApplication(argc, argv);
    }

private:
    static inline QGuiApplication* application_ = nullptr;
};
const ::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

void ensureGuiApplication() { GuiEnvironment::ensure(); }

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The key drawn black on white into a size×size image, the icon's rect `rect` scaled by `scale`.
QImage render(IconLibrary& library, const std::string& key, int size, QRectF rect, double scale = 1,
              bool antialias = false) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.scale(scale, scale);
    kelvo::ui::drawIcon(painter, library, key, Qt::black, rect);
    return image;
}

int darkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 128;
    }
    return count;
}

class IconDrawing : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
    kelvo::test::TempFolder folder{"tarvel-icons-"};
};

TEST_F(IconDrawing, StrokeNeverThinsBelowOnePointFour) {
    EXPECT_DOUBLE_EQ(kelvo::ui::iconStrokeWidth(10), 1.4);
    EXPECT_DOUBLE_EQ(kelvo::ui::iconStrokeWidth(20), 1.8);
    // "mixer" at width 10 drawn ten times larger: its first fader line is 1.4 points, 14 pixels, wide.
    IconLibrary library(folder.path());
    const QImage image = render(library, "mixer", 100, QRectF(0, 0, 10, 10), 10);
    int dark = 0;
    for (int x = 10; x < 38; ++x) dark += qGray(image.pixel(x, 30)) < 128;
    EXPECT_NEAR(dark, 14, 1);
}

TEST_F(IconDrawing, EveryBuiltInKeyDrawsInsideItsRect) {
    IconLibrary library(folder.path());
    for (const std::string& key : kelvo::ui::builtInIconKeys()) {
        const QImage image = render(library, key, 60, QRectF(10, 10, 40, 40));
        EXPECT_GT(darkPixels(image), 40) << key;
        for (int i = 0; i < 60; ++i) {  // nothing outside the rect but round stroke ends
            EXPECT_EQ(qGray(image.pixel(i, 2)), 255) << key;
            EXPECT_EQ(qGray(image.pixel(2, i)), 255) << key;
        }
    }
}

TEST_F(IconDrawing, KeyWithNeitherFileNorDrawingDrawsNothingAndIsRemembered) {
    IconLibrary library(folder.path());
    EXPECT_EQ(darkPixels(render(library, "dice", 40, QRectF(0, 0, 40, 40))), 0);
    EXPECT_TRUE(library.isCached("dice"));
    writeFile(folder.path() / "dice.svg", "<svg><rect width='1' height='1'/></svg>");
    EXPECT_EQ(library.outline("dice"), nullptr);  // added after the first look: not seen this run
}

TEST_F(IconDrawing, FileReplacesTheBuiltInButNeverForLoop) {
    // A square in the top-left corner of a wide document: normalised, it fills the middle.
    writeFile(folder.path() / "play.svg", "<svg><rect width='10' height='10'/></svg>");
    writeFile(folder.path() / "loop.svg", "<svg><rect width='10' height='10'/></svg>");
    IconLibrary library(folder.path());
    const QImage play = render(library, "play", 100, QRectF(0, 0, 100, 100));
    EXPECT_EQ(qGray(play.pixel(10, 10)), 0);  // the square's corner, where the triangle never reaches
    EXPECT_NEAR(darkPixels(play), 88 * 88, 200);
    EXPECT_EQ(library.outline("loop"), nullptr);
    EXPECT_FALSE(library.isCached("loop"));
    IconLibrary plain(folder.path() / "none");
    EXPECT_EQ(render(library, "loop", 60, QRectF(0, 0, 60, 60)), render(plain, "loop", 60, QRectF(0, 0, 60, 60)));
}

TEST_F(IconDrawing, BrokenOrForeignFilesFallBackToTheBuiltInDrawing) {
    writeFile(folder.path() / "stop.svg", "<svg><g>");                                     // unclosed <g>
    writeFile(folder.path() / "play.svg", "<svg><rect width='1' height='1'/>\xff</svg>");  // not UTF-8
    writeFile(folder.path() / "record.svg", "<svg>" + std::string(kelvo::icons::maxDocumentBytes, ' ') + "</svg>");
    std::filesystem::create_directory(folder.path() / "pause.svg");  // unreadable as a file
    IconLibrary library(folder.path());
    IconLibrary plain(folder.path() / "none");
    for (const char* key : {"stop", "play", "record", "pause"}) {
        EXPECT_EQ(render(library, key, 50, QRectF(5, 5, 40, 40)), render(plain, key, 50, QRectF(5, 5, 40, 40))) << key;
        EXPECT_TRUE(library.isCached(key)) << key;
        EXPECT_EQ(library.outline(key), nullptr) << key;
    }
    EXPECT_EQ(library.outline("../stop"), nullptr);  // a key never names a path out of the folder
}

TEST_F(IconDrawing, WideFileIconKeepsItsAspectCentred) {
    writeFile(folder.path() / "wide.svg", "<svg><rect x='3' y='1' width='20' height='10'/></svg>");
    IconLibrary library(folder.path());
    const QPainterPath* outline = library.outline("wide");
    ASSERT_NE(outline, nullptr);
    const QRectF box = outline->boundingRect();
    EXPECT_NEAR(box.width(), 0.88, 1e-6);
    EXPECT_NEAR(box.height(), 0.44, 1e-6);
    EXPECT_NEAR(box.center().x(), 0.5, 1e-6);
    EXPECT_NEAR(box.center().y(), 0.5, 1e-6);
    writeFile(folder.path() / "holes.svg", "<svg><path fill-rule='evenodd' d='M0 0H10V10H0Z M3 3H7V7H3Z'/></svg>");
    const QImage holes = render(library, "holes", 100, QRectF(0, 0, 100, 100));
    EXPECT_EQ(qGray(holes.pixel(50, 50)), 255);  // even-odd leaves the hole open
    EXPECT_EQ(qGray(holes.pixel(15, 15)), 0);
}

TEST_F(IconDrawing, CountInDigitsGrowOnOneBaseline) {
    const auto digits = kelvo::ui::countInLayout(QRectF(0, 0, 40, 20), [](int, double size) { return size * 0.5; });
    ASSERT_EQ(digits.size(), 4u);
    EXPECT_DOUBLE_EQ(digits[0].x, 0.8);
    EXPECT_DOUBLE_EQ(digits[0].size, 7.2);
    EXPECT_DOUBLE_EQ(digits[3].size, 14.4);
    for (const auto& d : digits) EXPECT_DOUBLE_EQ(d.baseline, 17.6);
    EXPECT_DOUBLE_EQ(digits[1].x, 0.8 + 0.86 * 3.6);
    IconLibrary library(folder.path());
    const QImage image = render(library, "count-in", 60, QRectF(0, 0, 60, 30), 1, true);
    EXPECT_GT(darkPixels(image), 30);
    for (int x = 0; x < 60; ++x) EXPECT_EQ(qGray(image.pixel(x, 29)), 255);  // nothing below the baseline band
}

TEST_F(IconDrawing, ShippedIconsReadAndStandBesideTheProgram) {
    const std::filesystem::path shipped = std::filesystem::path(TARVEL_SOURCE_DIR) / "resources" / "icons";
    for (const char* key : {"sound", "fx", "follow", "dice", "pin", "microphone", "filter", "tape-reel", "undo",
                            "lightning", "tornado", "wind", "magic-wand"}) {
        std::ifstream in(shipped / (std::string(key) + ".svg"));
        ASSERT_TRUE(in) << key;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kelvo::icons::Icon icon;
        std::string error;
        EXPECT_TRUE(kelvo::icons::parse(text, icon, error)) << key << ": " << error;
    }
    EXPECT_EQ(kelvo::ui::programIconFolder().filename(), "icons");
    EXPECT_TRUE(std::filesystem::exists(kelvo::ui::programIconFolder() / "dice.svg"));
    EXPECT_NE(IconLibrary::shared().outline("dice"), nullptr);
}

// Every icon the program has, built-in and shipped, on one sheet in the test output.
TEST_F(IconDrawing, SheetOfEveryIconIsWrittenAsPng) {
    std::vector<std::string> keys = kelvo::ui::builtInIconKeys();
    keys.push_back("count-in");
    const std::filesystem::path shipped = std::filesystem::path(TARVEL_SOURCE_DIR) / "resources" / "icons";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) files.push_back(entry.path().stem());
    std::sort(files.begin(), files.end());
    keys.insert(keys.end(), files.begin(), files.end());
    IconLibrary library(shipped);
    constexpr int cell = 48, columns = 8;
    const int rows = int(keys.size() + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_RGB32);
    sheet.fill(QColor(30, 30, 30));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const QRectF rect(double(i % columns) * cell + 8, double(i / columns) * cell + 8, 32, 32);
        kelvo::ui::drawIcon(painter, library, keys[i], QColor(230, 230, 230), rect);
        const QImage alone = render(library, keys[i], 40, QRectF(4, 4, 32, 32));
        EXPECT_GT(darkPixels(alone), 20) << keys[i];  // no key of the sheet comes out blank
    }
    painter.end();
    const std::filesystem::path out = std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "ui_pages";
    std::filesystem::create_directories(out);
    const QString file = QString::fromStdString((out / "icon-sheet.png").string());
    ASSERT_TRUE(sheet.save(file, "PNG"));
    QImage back;
    ASSERT_TRUE(back.load(file, "PNG"));
    EXPECT_EQ(back.size(), sheet.size());
}

}  // namespace icon_drawing_test
