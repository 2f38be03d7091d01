// Pictures read back: PNG decoded by Cairo, SVG and PDF checked as such,
// each with its size; failures leave nothing behind.
#include <gtest/gtest.h>
#include <cairo.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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
    // Runs once, after every test has finished.
    void TearDown() override { explore::release_drawing_caches(); }
};
// Registered during static initialisation, before main runs the tests; the framework takes
// ownership of the environment. The variable exists only for this side effect.
[[maybe_unused]] testing::Environment* const release = testing::AddGlobalTestEnvironment(new ReleaseDrawingCaches);

// Width and height as doubles, so pixels (PNG) and points (SVG, PDF) compare alike.
struct Size {
    double width, height;
};

// The PNG's size as Cairo decodes it, or nothing when decoding fails.
std::optional<Size> png_size(const fs::path& path) {
    // On a missing or broken file Cairo returns a surface in an error state rather than null, so
    // the status check below decides and destroying it is still correct.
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
    // The unit "pt" is optional, so both width="400" and width="400pt" read as 400.
    if (!std::regex_search(element, width, std::regex("\\bwidth=\"([0-9.]+)(pt)?\"")) ||
        !std::regex_search(element, height, std::regex("\\bheight=\"([0-9.]+)(pt)?\"")))
        return std::nullopt;
    if (text.find("</svg>") == std::string::npos) return std::nullopt;
    return Size{std::stod(width[1]), std::stod(height[1])};
}

// The first page's /MediaBox.
std::optional<Size> pdf_size(const std::string& bytes) {
    // A PDF must begin with its header and contain an end-of-file marker; a truncated file fails
    // here before its MediaBox is sought.
    if (bytes.rfind("%PDF-", 0) != 0 || bytes.find("%%EOF") == std::string::npos) return std::nullopt;
    std::smatch box;
    if (!std::regex_search(bytes, box, std::regex("/MediaBox \\[ *0 +0 +([0-9.]+) +([0-9.]+) *\\]")))
        return std::nullopt;
    return Size{std::stod(box[1]), std::stod(box[2])};
}

// Dispatches on the kind; SVG and PDF are read whole as text.
std::optional<Size> picture_size(const fs::path& path, PictureKind kind) {
    switch (kind) {
        case PictureKind::png: return png_size(path);
        case PictureKind::svg: return svg_size(harness::read_file(path));
        case PictureKind::pdf: return pdf_size(harness::read_file(path));
    }
    // Reached only for a value outside the enumeration.
    return std::nullopt;
}

// Bare file names, so comparisons do not depend on the temporary directory's path. The order is
// unspecified, which does not matter here because every comparison is against a single name.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    return files;
}

// An error chart of two series, the quartic run from 2 and from -3 with default options: one
// simple root and one triple root.
explore::Chart sample_chart() {
    const double starts[] = {2.0, -3.0};
    std::vector<explore::ErrorSeries> series;
    for (const double start : starts)
        series.push_back(explore::error_series(methods::run(methods::quartic(), start, {}), start, {}));
    return explore::errors_chart(series);
}

struct PictureCase {
    const char* file;
    PictureKind kind;
};

class Pictures : public testing::TestWithParam<PictureCase> {};

// The picture must be written whole, under its own name and with no temporary file left beside it,
// and must read back at exactly the chart's size.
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

// A small map of 120x90 pixels, computed once.
const explore::BasinMap& sample_map() {
    // Built on first use and shared by every case after it. The grid spans [-4, 4] on both axes at
    // 120x90 starts, allowing at most 50 steps; progress counts rows, hence a total of
    // grid.height.
    static const explore::BasinMap map = [] {
        const explore::BasinGrid grid{-4, 4, -4, 4, 120, 90, 50};
        explore::Progress progress{.total = grid.height};
        return explore::compute_basins(grid, explore::study_subject(), methods::Method::newton, 1, 2, progress);
    }();
    return map;
}

// draw_basins maps one start to one pixel, so the picture has the grid's size, 120x90, and no
// margins.
TEST_P(Pictures, BasinMapIsOnePixelPerStart) {
    harness::TemporaryDirectory dir("explore-picture");
    const fs::path path = dir.path() / GetParam().file;
    const explore::BasinMap& map = sample_map();
    const explore::BasinKey key = explore::basin_key(map, explore::study_subject(), methods::Method::newton, 1);
    ASSERT_EQ(explore::write_picture(path, map.grid.width, map.grid.height, [&](cairo_t* cr) { explore::draw_basins(cr, map, key); }), 0);
    const std::optional<Size> size = picture_size(path, GetParam().kind);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 120);
    EXPECT_EQ(size->height, 90);
}

// The figure is sized by basin_figure_size, and the written file must match that size exactly.
TEST_P(Pictures, BasinFigureHoldsTheMapWithRoomForAxesAndLegend) {
    harness::TemporaryDirectory dir("explore-picture");
    const fs::path path = dir.path() / GetParam().file;
    const explore::BasinMap& map = sample_map();
    const explore::BasinGrid& grid = map.grid;
    const explore::BasinKey key = explore::basin_key(map, explore::study_subject(), methods::Method::newton, 1);
    const explore::BasinFigureSize figure = explore::basin_figure_size(grid, key);
    // Ticks and numbers left and below, a title above, the legend beside.
    EXPECT_GE(figure.width, grid.width + 250);
    EXPECT_GE(figure.height, grid.height + 100);
    ASSERT_EQ(explore::write_picture(path, figure.width, figure.height,
                                     [&](cairo_t* cr) { explore::draw_basin_figure(cr, map, key, figure); }),
              0);
    const std::optional<Size> size = picture_size(path, GetParam().kind);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, figure.width);
    EXPECT_EQ(size->height, figure.height);
}

// Cases are named after their extension without its dot: png, svg and PDF. The upper-case PDF also
// checks that the kind is found whatever the letter case.
INSTANTIATE_TEST_SUITE_P(Kinds, Pictures,
                         testing::Values(PictureCase{"chart.png", PictureKind::png}, PictureCase{"chart.svg", PictureKind::svg},
                                         PictureCase{"chart.PDF", PictureKind::pdf}),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             return fs::path(info.param.file).extension().string().substr(1);
                         });

// Reads pixels straight from a Cairo image surface: rows are `stride` bytes apart, and each pixel
// is one native-endian 32-bit word with red in bits 16-23 and blue in bits 0-7.
struct Pixels {
    cairo_surface_t* image;
    // The top byte is masked off, because in RGB24 it is unused and may hold anything.
    std::uint32_t at(int row, int column) const {
        const unsigned char* data = cairo_image_surface_get_data(image);
        return *reinterpret_cast<const std::uint32_t*>(data + row * cairo_image_surface_get_stride(image) + 4 * column) &
               0xFFFFFFu;
    }
};

// The plain map drawn in memory, as the PNG gets it.
template <class Check>
void with_plain_map(const explore::BasinMap& map, const Check& check) {
    // RGB24, like the PNG: one pixel per start and no alpha.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, map.grid.width, map.grid.height);
    cairo_t* cr = cairo_create(image);
    explore::draw_basins(cr, map, explore::basin_key(map, explore::study_subject(), methods::Method::newton, 1));
    // The context is destroyed and the surface flushed before the data is read, so that every
    // drawing operation has landed in memory.
    cairo_destroy(cr);
    cairo_surface_flush(image);
    // `check` must not keep the Pixels, because the surface is destroyed right after it returns.
    check(Pixels{image});
    cairo_surface_destroy(image);
}

int red(std::uint32_t pixel) { return static_cast<int>(pixel >> 16 & 0xFF); }
int blue(std::uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

// Draws a tiny map to a PNG and decodes it again, so that colours are checked after a PNG round
// trip.
TEST(Pictures, PngPixelsShowEachRootInItsHueAndNoRootInBlack) {
    harness::TemporaryDirectory dir("explore-picture");
    const fs::path path = dir.path() / "basins.png";
    // Steps of 1 along both axes: z = 1 is row 4, column 5; z = -2 row 4,
    // column 2.  Two steps leave the far corners without a root.
    const explore::BasinGrid grid{-4, 4, -4, 4, 9, 9, 2};
    // With 9 starts per axis over a width of 8, neighbouring starts are exactly 1 apart: (4 -
    // (-4)) / (9 - 1) = 1.
    explore::Progress progress{.total = grid.height};
    const explore::BasinMap map = explore::compute_basins(grid, explore::study_subject(), methods::Method::newton, 1, 1, progress);
    const explore::BasinKey key = explore::basin_key(map, explore::study_subject(), methods::Method::newton, 1);
    ASSERT_EQ(explore::write_picture(path, grid.width, grid.height, [&](cairo_t* cr) { explore::draw_basins(cr, map, key); }), 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(image);
    const Pixels pixels{image};
    // "Blue" means blue exceeds red by more than 30, which leaves room for shading.
    EXPECT_GT(blue(pixels.at(4, 5)), red(pixels.at(4, 5)) + 30);  // 1: blue
    EXPECT_GT(red(pixels.at(4, 2)), blue(pixels.at(4, 2)) + 30);  // -2: orange
    // The top-left start, -4 + 4i, must really have found no root; otherwise the black pixel would
    // prove nothing.
    ASSERT_EQ(map.root[0], explore::NO_BASIN_ROOT);
    // 0 after masking means red, green and blue are all 0.
    EXPECT_EQ(pixels.at(0, 0), 0u);                                // no root: black
    // A root's own pixel (no step taken) is paler than its neighbours.
    EXPECT_GT(red(pixels.at(4, 5)), red(pixels.at(4, 6)));
    cairo_surface_destroy(image);
}

// The shading counts steps, not a fraction of the limit: wherever both maps
// reached a root, a map made with 30 steps has the pixels of one made with 300.
TEST(Pictures, ShadingIsTheSameForAnyStepLimit) {
    // The same 64x48 grid with limits of 30 and 300 steps; any start that has settled within 30
    // steps must be shaded alike in both maps.
    const explore::BasinGrid few{-3, 2, -2, 2, 64, 48, 30};
    explore::BasinGrid many = few;
    many.max_steps = 300;
    // One progress object serves both computations, because both grids have the same number of
    // rows.
    explore::Progress progress{.total = few.height};
    const explore::BasinMap short_map = explore::compute_basins(few, explore::study_subject(), methods::Method::newton, 1, 2, progress);
    const explore::BasinMap long_map = explore::compute_basins(many, explore::study_subject(), methods::Method::newton, 1, 2, progress);
    // Collected row by row, so pixel i lines up with map.root[i], where i = row * width + column.
    std::vector<std::uint32_t> short_pixels;
    with_plain_map(short_map, [&](const Pixels& p) {
        for (int row = 0; row < few.height; ++row)
            for (int column = 0; column < few.width; ++column) short_pixels.push_back(p.at(row, column));
    });
    int compared = 0;
    with_plain_map(long_map, [&](const Pixels& p) {
        for (int row = 0; row < few.height; ++row)
            for (int column = 0; column < few.width; ++column) {
                const std::size_t i = static_cast<std::size_t>(row * few.width + column);
                // Only starts that reached a root within the short limit are compared; the rest
                // are black in one map and may be coloured in the other.
                if (short_map.root[i] == explore::NO_BASIN_ROOT) continue;
                ++compared;
                EXPECT_EQ(p.at(row, column), short_pixels[i]) << row << " " << column;
            }
    });
    // More than half of the 64 * 48 = 3072 starts, i.e. over 1536, must take part, so that the
    // test cannot pass on a handful of pixels.
    EXPECT_GT(compared, few.width * few.height / 2);
}

// A missing parent directory fails with ENOENT and creates nothing.
TEST(Pictures, UnwritablePlacesFailWithTheirErrorAndLeaveNothing) {
    harness::TemporaryDirectory dir("explore-picture");
    const auto draw = [](cairo_t* cr) { cairo_paint(cr); };
    EXPECT_EQ(explore::write_picture(dir.path() / "missing" / "a.png", 10, 10, draw), ENOENT);
    // A directory in the picture's place: the rename fails after the whole
    // picture was written under its temporary name, which must go.
    fs::create_directory(dir.path() / "taken.svg");
    // The error returned is the one the rename failed with.
    EXPECT_EQ(explore::write_picture(dir.path() / "taken.svg", 10, 10, draw), EISDIR);
    // Only the pre-existing directory remains, and it is still empty, so the temporary file was
    // removed rather than left or moved inside it.
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"taken.svg"});
    EXPECT_TRUE(fs::is_empty(dir.path() / "taken.svg"));
}

// create_picture fails at once, with the errno of the place, before anything is drawn.
TEST(Pictures, PlaceIsCheckedBeforeDrawingAndADiscardedPictureLeavesNothing) {
    harness::TemporaryDirectory dir("explore-picture");
    explore::PictureFile file;
    EXPECT_EQ(explore::create_picture(dir.path() / "missing" / "a.png", file), ENOENT);
    fs::create_directory(dir.path() / "taken.pdf");
    EXPECT_EQ(explore::create_picture(dir.path() / "taken.pdf", file), EISDIR);
    // A successful create leaves a temporary file on disk until the picture is completed or
    // discarded.
    ASSERT_EQ(explore::create_picture(dir.path() / "a.svg", file), 0);
    EXPECT_TRUE(fs::exists(file.temporary));
    // Discarding removes the temporary file and never creates the target a.svg.
    explore::discard_picture(file);
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"taken.pdf"});
}

// SIGINT after the temporary file is made, before or while the picture is
// drawn: the run ends by the signal and leaves no file.
class Interrupted : public testing::TestWithParam<bool> {};

// Runs in a forked child, because the signal must end a whole process. The child exits with 3 if
// the file could not be set up and with 4 if it survived the signal; either way the parent sees a
// normal exit instead of the signal.
TEST_P(Interrupted, RunLeavesNoTemporaryFile) {
    const bool while_drawing = GetParam();
    harness::TemporaryDirectory dir("explore-picture");
    const fs::path path = dir.path() / "a.png";
    // The child leaves through _exit, which runs no destructors or exit handlers, so its copy of
    // `dir` and of the test framework is not torn down in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Installed before the temporary file exists, so that any interrupt from then on is
        // covered.
        explore::undo_on_interrupt();
        explore::PictureFile file;
        if (explore::create_picture(path, file) != 0 || !fs::exists(file.temporary)) ::_exit(3);
        // The before-drawing case raises SIGINT here, between create and complete; the other case
        // raises it from inside the drawing callback.
        if (!while_drawing) std::raise(SIGINT);
        explore::complete_picture(file, 10, 10, [](cairo_t*) { std::raise(SIGINT); });
        ::_exit(4);
    }
    int status = 0;
    // Waiting for this exact child; its status must show death by SIGINT, not an exit code.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // The directory must be empty: no temporary file and no picture under the final name.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Named after when the signal arrives, for the bool parameter.
INSTANTIATE_TEST_SUITE_P(When, Interrupted, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "WhileDrawing" : "BeforeDrawing"; });

// Only the last path component's extension counts, whatever its letter case: a bare "png" and a
// directory named "dir.png" give no kind, and jpg is not supported.
TEST(Pictures, KindComesFromTheExtensionInAnyCase) {
    EXPECT_EQ(explore::picture_kind("a.png"), PictureKind::png);
    EXPECT_EQ(explore::picture_kind("dir.x/b.SVG"), PictureKind::svg);
    EXPECT_EQ(explore::picture_kind("c.Pdf"), PictureKind::pdf);
    EXPECT_EQ(explore::picture_kind("png"), std::nullopt);
    EXPECT_EQ(explore::picture_kind("dir.png/file"), std::nullopt);
    EXPECT_EQ(explore::picture_kind("a.jpg"), std::nullopt);
}

}  // namespace
