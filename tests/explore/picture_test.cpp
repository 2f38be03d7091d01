// Pictures read back: PNG decoded by Cairo, SVG and PDF checked as such,
// each with its size; failures leave nothing behind.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <tuple>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "explore/explore.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

using explore::PictureKind;

// Cairo's and fontconfig's caches go when the tests end, so that the leak
// checker of the sanitizer build sees only what the tests themselves lost.
class ReleaseDrawingCaches : public testing::Environment {
public:
    void TearDown() override { explore::release_drawing_caches(); }
};
[[maybe_unused]] testing::Environment* const release = testing::AddGlobalTestEnvironment(new ReleaseDrawingCaches);

struct Size {
    double width, height;
};

std::optional<Size> png_size(const fs::path& path) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    std::optional<Size> size;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
        size = Size{static_cast<double>(cairo_image_surface_get_width(image)),
                    static_cast<double>(cairo_image_surface_get_height(image))};
    cairo_surface_destroy(image);
    return size;
}

// The <svg> root element's width and height, in points.
std::optional<Size> svg_size(const std::string& text) {
    std::smatch root;
    if (!std::regex_search(text, root, std::regex("<svg\\b[^>]*>"))) return std::nullopt;
    const std::string element = root.str();
    std::smatch width, height;
    if (!std::regex_search(element, width, std::regex("\\bwidth=\"([0-9.]+)(pt)?\"")) ||
        !std::regex_search(element, height, std::regex("\\bheight=\"([0-9.]+)(pt)?\"")))
        return std::nullopt;
    if (text.find("</svg>") == std::string::npos) return std::nullopt;
    return Size{std::stod(width[1]), std::stod(height[1])};
}

// The first page's /MediaBox.
std::optional<Size> pdf_size(const std::string& bytes) {
    if (bytes.rfind("%PDF-", 0) != 0 || bytes.find("%%EOF") == std::string::npos) return std::nullopt;
    std::smatch box;
    if (!std::regex_search(bytes, box, std::regex("/MediaBox \\[ *0 +0 +([0-9.]+) +([0-9.]+) *\\]")))
        return std::nullopt;
    return Size{std::stod(box[1]), std::stod(box[2])};
}

std::optional<Size> picture_size(const fs::path& path, PictureKind kind) {
    switch (kind) {
        case PictureKind::png: return png_size(path);
        case PictureKind::svg: return svg_size(harness::read_file(path));
        case PictureKind::pdf: return pdf_size(harness::read_file(path));
    }
    return std::nullopt;
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    return files;
}

explore::Chart sample_chart() {
    const double starts[] = {2.0, -3.0};
    std::vector<explore::ErrorSeries> series;
    for (const double start : starts) series.push_back(explore::error_series(start, {}));
    return explore::errors_chart(series, {});
}

struct PictureCase {
    const char* file;
    PictureKind kind;
};

class Pictures : public testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, ChartIsWrittenWholeWithItsSize) {
    harness::TemporaryDirectory dir("explore-picture");
    const fs::path path = dir.path() / GetParam().file;
    const explore::Chart chart = sample_chart();
    ASSERT_EQ(explore::write_picture(path, explore::CHART_WIDTH, explore::CHART_HEIGHT,
                                     [&](cairo_t* cr) { explore::draw_chart(cr, chart, explore::CHART_WIDTH, explore::CHART_HEIGHT); }),
              0);
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{GetParam().file});
    const std::optional<Size> size = picture_size(path, GetParam().kind);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, explore::CHART_WIDTH);
    EXPECT_EQ(size->height, explore::CHART_HEIGHT);
}

TEST_P(Pictures, BasinMapIsOnePixelPerStart) {
    harness::TemporaryDirectory dir("explore-picture");
    const fs::path path = dir.path() / GetParam().file;
    const explore::BasinGrid grid{-4, 4, -4, 4, 120, 90, 50};
    explore::Progress progress{.total = grid.height};
    const explore::BasinMap map = explore::compute_basins(grid, 2, progress);
    ASSERT_EQ(explore::write_picture(path, grid.width, grid.height, [&](cairo_t* cr) { explore::draw_basins(cr, map); }), 0);
    const std::optional<Size> size = picture_size(path, GetParam().kind);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 120);
    EXPECT_EQ(size->height, 90);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Pictures,
                         testing::Values(PictureCase{"chart.png", PictureKind::png}, PictureCase{"chart.svg", PictureKind::svg},
                                         PictureCase{"chart.PDF", PictureKind::pdf}),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             return fs::path(info.param.file).extension().string().substr(1);
                         });

TEST(Pictures, PngPixelsAreTheBasinColours) {
    harness::TemporaryDirectory dir("explore-picture");
    const fs::path path = dir.path() / "basins.png";
    const explore::BasinGrid grid{-4, 4, -4, 4, 9, 9, 100};
    explore::Progress progress{.total = grid.height};
    const explore::BasinMap map = explore::compute_basins(grid, 1, progress);
    ASSERT_EQ(explore::write_picture(path, grid.width, grid.height, [&](cairo_t* cr) { explore::draw_basins(cr, map); }), 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The pixel of z = 1 (row 4, column 5) and of z = -2 (row 4, column 2).
    auto pixel = [&](int row, int column) { return *reinterpret_cast<const std::uint32_t*>(data + row * stride + 4 * column); };
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255.0)); };
    for (const auto& [row, column, root] : {std::tuple{4, 5, explore::Root::one}, std::tuple{4, 2, explore::Root::minus_two}}) {
        const explore::Rgb c = explore::basin_colour(root, 0, grid.max_steps);
        EXPECT_EQ(pixel(row, column) & 0xFFFFFFu, channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b));
    }
    cairo_surface_destroy(image);
}

TEST(Pictures, UnwritablePlacesFailWithTheirErrorAndLeaveNothing) {
    harness::TemporaryDirectory dir("explore-picture");
    const auto draw = [](cairo_t* cr) { cairo_paint(cr); };
    EXPECT_EQ(explore::write_picture(dir.path() / "missing" / "a.png", 10, 10, draw), ENOENT);
    // A directory in the picture's place: the rename fails after the whole
    // picture was written under its temporary name, which must go.
    fs::create_directory(dir.path() / "taken.svg");
    EXPECT_EQ(explore::write_picture(dir.path() / "taken.svg", 10, 10, draw), EISDIR);
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"taken.svg"});
    EXPECT_TRUE(fs::is_empty(dir.path() / "taken.svg"));
}

TEST(Pictures, KindComesFromTheExtensionInAnyCase) {
    EXPECT_EQ(explore::picture_kind("a.png"), PictureKind::png);
    EXPECT_EQ(explore::picture_kind("dir.x/b.SVG"), PictureKind::svg);
    EXPECT_EQ(explore::picture_kind("c.Pdf"), PictureKind::pdf);
    EXPECT_EQ(explore::picture_kind("png"), std::nullopt);
    EXPECT_EQ(explore::picture_kind("dir.png/file"), std::nullopt);
    EXPECT_EQ(explore::picture_kind("a.jpg"), std::nullopt);
}

}  // namespace
