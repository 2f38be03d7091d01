// The lesson page: the verdicts it tells, and an HTML document that holds
// every section, describes every picture and loads nothing from outside.
#include <gtest/gtest.h>
#include <cairo.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "explore/explore.h"

namespace {

// Shared middle of the linear-convergence verdict at the triple root: m = 3 gives (m-1)/m = 2/3.
// It ends open after "(measured ", so each case appends its own measured rate and the closing
// parenthesis, e.g. "0.666)" for start -3.
const std::string LINEAR_AT_TRIPLE_ROOT =
    "The root has multiplicity 3, so the convergence is only linear: each step multiplies the error by (m-1)/m = 2/3 "
    "(measured ";
// Shared tail after the floor step for extended arithmetic at multiplicity 3. The
// double-arithmetic case spells its own tail out, because there eps^(1/3) is 6.1e-06 rather than
// 4.8e-07.
const std::string ROUNDING_AT_TRIPLE_ROOT =
    ", near eps^(1/3) = 4.8e-07 for this arithmetic: so close to a root of multiplicity 3, f is smaller than the "
    "rounding error of its own evaluation.";
// The quadratic clause, used both by simple-root Newton runs and by the multiple-root method,
// whose f/f' has a simple root.
const std::string QUADRATIC = "the convergence is quadratic: the number of correct digits about doubles with each step";

// Options with only the arithmetic kind and the method chosen; every other field keeps its
// default.
methods::Options options_of(methods::ArithmeticKind arithmetic, methods::Method method) {
    methods::Options options;
    options.arithmetic.kind = arithmetic;
    options.method = method;
    return options;
}

// A report over the given starts with exactly one method, the one in `options`, so each start
// yields one run. A single thread by default keeps runs in start order; the shared page passes 2
// to exercise the threaded path.
explore::ReportOptions report_of(std::vector<double> starts, const methods::Options& options, int threads = 1) {
    explore::ReportOptions report;
    report.starts = std::move(starts);
    report.options = options;
    report.methods = {options.method};
    report.threads = threads;
    return report;
}

// One start of the quartic, the options to run it with, and the whole verdict sentence the page
// must give for it.
struct QuarticCase {
    double start;
    methods::Options options;
    std::string verdict;
};

class QuarticVerdicts : public testing::TestWithParam<QuarticCase> {};

// Each case is a one-start report, so the page must hold exactly one run, and that run's verdict
// must match character for character.
TEST_P(QuarticVerdicts, TellWhatTheRunDidAndWhy) {
    const QuarticCase& c = GetParam();
    explore::Page page;
    // lesson_page reports success as 0; asserting here stops the case before runs[0] is read on a
    // failed page.
    ASSERT_EQ(explore::lesson_page(report_of({c.start}, c.options), page), 0);
    ASSERT_EQ(page.runs.size(), 1u);
    EXPECT_EQ(page.runs[0].verdict, c.verdict);
}

// Short names so that the case list below fits in its lines.
constexpr auto EXTENDED = methods::ArithmeticKind::extended;
constexpr auto DOUBLE = methods::ArithmeticKind::double_precision;

// Cases are named case_0, case_1, ... by position, since a start such as -0.5 or 1e300 would not
// make a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuarticVerdicts,
    testing::Values(
        QuarticCase{2.0, options_of(EXTENDED, methods::Method::newton),
                    "Newton's method converges to the root 1 in 7 steps. The root is simple, so " + QUADRATIC +
                        ", until rounding stops it at an error of about 4.4e-16 from step 6, the precision of the "
                        "arithmetic (eps = 2.2e-16)."},
        QuarticCase{-3.0, options_of(EXTENDED, methods::Method::newton),
                    "Newton's method converges to the root -2 in 37 steps. " + LINEAR_AT_TRIPLE_ROOT +
                        "0.666), until rounding stops it at an error of about 8.5e-07 from step 34" +
                        ROUNDING_AT_TRIPLE_ROOT},
        QuarticCase{-0.5, options_of(EXTENDED, methods::Method::newton),
                    "Newton's method converges to the root -2 in 38 steps. " + LINEAR_AT_TRIPLE_ROOT +
                        "0.667), until rounding stops it at an error of about 7.1e-07 from step 32" +
                        ROUNDING_AT_TRIPLE_ROOT},
        // Double arithmetic: the floor follows its larger eps.
        QuarticCase{-3.0, options_of(DOUBLE, methods::Method::newton),
                    "Newton's method converges to the root -2 in 38 steps. " + LINEAR_AT_TRIPLE_ROOT +
                        "0.667), until rounding stops it at an error of about 1e-05 from step 26, near eps^(1/3) = "
                        "6.1e-06 for this arithmetic: so close to a root of multiplicity 3, f is smaller than the "
                        "rounding error of its own evaluation."},
        QuarticCase{-3.0, options_of(EXTENDED, methods::Method::multiple),
                    "The multiple-root method (Newton's method on f/f') converges to the root -2 in 6 steps. The root "
                    "has multiplicity 3, but f/f' has a simple root there, so " + QUADRATIC +
                        ", until rounding stops it at an error of about 4.7e-08 from step 4" + ROUNDING_AT_TRIPLE_ROOT},
        // 0 lands on -2 exactly, where the next step is 0/0: it converged.
        QuarticCase{0.0, options_of(EXTENDED, methods::Method::newton),
                    "Newton's method converges to the root -2 in 2 steps. The root has multiplicity 3. The error falls, "
                    "until the iterate is the root exactly (error 0) from step 1. At step 1 f and the step's "
                    "denominator round to 0 together, so the next step would divide 0 by 0 and the iteration stops "
                    "there."},
        // f(1e300) overflows.
        QuarticCase{1e300, options_of(EXTENDED, methods::Method::newton),
                    "Newton's method leaves the function's domain: at step 0 (x = 1e+300) f is not a finite number: "
                    "undefined there (NaN), or too large for the arithmetic; the iteration cannot go on."},
        // f'(0.25) = 0: the first step goes to infinity.
        QuarticCase{0.25, options_of(EXTENDED, methods::Method::newton),
                    "Newton's method stalls at step 0: f' = 0 there, the tangent is flat, and the next step is "
                    "undefined."}),
    [](const testing::TestParamInfo<QuarticCase>& info) { return "case_" + std::to_string(info.index); });

// Verdicts other functions will have: each outcome in its own words.
struct SentenceCase {
    // A verdict built by hand rather than by a run, so that outcomes and methods the quartic never
    // produces can be phrased.
    methods::Verdict verdict;
    // The exact sentence expected, down to the final period.
    std::string sentence;
};

class VerdictSentences : public testing::TestWithParam<SentenceCase> {};

// Every sentence is made for double-precision arithmetic, which is why eps-dependent figures in
// the expected text read eps^(1/2) = 1.5e-08 and eps^(1/3) = 6.1e-06.
TEST_P(VerdictSentences, AreWhole) {
    EXPECT_EQ(explore::verdict_sentence(GetParam().verdict, {methods::ArithmeticKind::double_precision, 0}),
              GetParam().sentence);
}

// A verdict with only its outcome and method set; the helpers below add the fields that each
// outcome's sentence reads.
methods::Verdict verdict_of(methods::Outcome outcome, methods::Method method) {
    methods::Verdict v;
    v.outcome = outcome;
    v.method = method;
    return v;
}

// A converged verdict with a fixed root, 5 steps and a floor of 2.2e-16 from step 4; only
// multiplicity, order and the measured rate vary. A rate appears in the sentence as "(measured
// ...)" only in the linear case; an order of 1.618 is printed to three digits as 1.62.
methods::Verdict converged(methods::Method method, double multiplicity, double order, std::optional<double> rate) {
    methods::Verdict v = verdict_of(methods::Outcome::converged, method);
    v.root = 1.4142135623730951;
    v.steps = 5;
    v.multiplicity = multiplicity;
    v.order = order;
    v.rate = rate;
    v.floor = 2.2e-16;
    v.floor_step = 4;
    return v;
}

// Sets the event step and the cycle's first step to the same value and derives the period from the
// cycle's length: {0, 1} gives period 2 and "repeat 0, 1". The step count of 99 is what the
// max-steps sentence reports.
methods::Verdict with(methods::Verdict v, std::int32_t event_step, std::vector<double> cycle = {}) {
    v.event_step = event_step;
    v.cycle_step = event_step;
    v.period = static_cast<std::int32_t>(cycle.size());
    v.cycle = std::move(cycle);
    v.steps = 99;
    return v;
}

// A diverging run: after 99 steps |x| has reached 6.3e29, printed as 6.3e+29, with a growth factor
// of 2 per step.
methods::Verdict growing(methods::Verdict v) {
    v.steps = 99;
    v.growth_factor = 2;
    v.last_magnitude = 6.3e29;
    return v;
}

// One case per outcome and per method name, so every phrasing branch of verdict_sentence is
// exercised once.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VerdictSentences,
    testing::Values(
        SentenceCase{converged(methods::Method::halley, 1, 3.02, std::nullopt),
                     "Halley's method converges to the root 1.4142135623730951 in 5 steps. The root is simple, so the "
                     "convergence is cubic: the number of correct digits about triples with each step, until rounding "
                     "stops it at an error of about 2.2e-16 from step 4, the precision of the arithmetic (eps = "
                     "2.2e-16)."},
        SentenceCase{converged(methods::Method::secant, 1, 1.618, std::nullopt),
                     "The secant method converges to the root 1.4142135623730951 in 5 steps. The root is simple, so "
                     "the convergence is of order 1.62, until rounding stops it at an error of about 2.2e-16 from "
                     "step 4, the precision of the arithmetic (eps = 2.2e-16)."},
        SentenceCase{converged(methods::Method::newton, 2, 1.0, 0.5),
                     "Newton's method converges to the root 1.4142135623730951 in 5 steps. The root has multiplicity "
                     "2, so the convergence is only linear: each step multiplies the error by (m-1)/m = 1/2 (measured "
                     "0.5), until rounding stops it at an error of about 2.2e-16 from step 4, near eps^(1/2) = 1.5e-08 "
                     "for this arithmetic: so close to a root of multiplicity 2, f is smaller than the rounding error "
                     "of its own evaluation."},
        SentenceCase{converged(methods::Method::modified, 3, 2.0, std::nullopt),
                     "The modified method x - m f/f' converges to the root 1.4142135623730951 in 5 steps. The root has "
                     "multiplicity 3, and multiplying the step by m restores quadratic convergence: the number of correct "
                     "digits about doubles with each step"
                         ", until rounding stops it at an error of about 2.2e-16 from step 4, near eps^(1/3) = 6.1e-06 "
                         "for this arithmetic: so close to a root of multiplicity 3, f is smaller than the rounding "
                         "error of its own evaluation."},
        SentenceCase{with(verdict_of(methods::Outcome::cycle, methods::Method::newton), 1, {0, 1}),
                     "Newton's method does not converge: from step 1 the iterates repeat 0, 1, a cycle of period 2, "
                     "so no root is ever reached."},
        SentenceCase{growing(verdict_of(methods::Outcome::diverged, methods::Method::newton)),
                     "Newton's method diverges: each step carries the iterate farther out (|x| grows by a factor of "
                     "about 2 per step), to |x| = 6.3e+29 after 99 steps; no root is reached."},
        SentenceCase{with(verdict_of(methods::Outcome::left_domain, methods::Method::steffensen), 3),
                     "Steffensen's method leaves the function's domain: at step 3 (x = 0) f is not a finite number: "
                     "undefined there (NaN), or too large for the arithmetic; the iteration cannot go on."},
        SentenceCase{with(verdict_of(methods::Outcome::max_steps, methods::Method::secant), 0),
                     "The secant method has not settled after 99 steps, the most allowed: the stop test was never "
                     "met."}),
    [](const testing::TestParamInfo<SentenceCase>& info) { return "case_" + std::to_string(info.index); });

// The page of the quartic from the three starts of the lesson, made once.
class QuarticPage : public testing::Test {
protected:
    // The page is built once for the whole suite, from the starts 2, -3 and -0.5 on two threads,
    // and its HTML is kept on the heap so every test reads the same text.
    static void SetUpTestSuite() {
        explore::Page page;
        ASSERT_EQ(explore::lesson_page(report_of({2.0, -3.0, -0.5}, methods::Options{}, 2), page), 0);
        html_ = new std::string(explore::page_html(page));
    }
    // Frees the shared HTML and resets the pointer, so a later suite cannot read a freed string.
    static void TearDownTestSuite() {
        delete html_;
        html_ = nullptr;
    }
    // Read-only access to the page built in SetUpTestSuite; valid only between set-up and
    // tear-down.
    static const std::string& html() { return *html_; }

    // Every match of `pattern` in the page. When the pattern has a capture group, only the first
    // group is kept, so "href=\"#([^\"]+)\"" yields the bare ids.
    static std::vector<std::string> all(const std::string& pattern) {
        std::vector<std::string> found;
        const std::regex re(pattern);
        for (auto m = std::sregex_iterator(html().begin(), html().end(), re); m != std::sregex_iterator(); ++m)
            found.push_back(m->size() > 1 ? (*m)[1].str() : m->str());
        return found;
    }

private:
    // Raw pointer, because a static std::string could not be built in SetUpTestSuite and freed in
    // TearDownTestSuite.
    static inline std::string* html_ = nullptr;
};

// Six sections, each opening with an h2 heading; one article per start (three); one caption per
// picture; and definition terms for f, f', f'' and the map N.
TEST_F(QuarticPage, HasEverySectionWithItsHeading) {
    for (const char* id : {"function", "newton-map", "runs", "errors", "sweep", "basins"})
        EXPECT_TRUE(std::regex_search(html(), std::regex(std::string("<section id=\"") + id + "\">\\s*<h2>[^<]+</h2>")))
            << id;
    EXPECT_EQ(all("<article class=\"run\">").size(), 3u);
    EXPECT_EQ(all("<figcaption>[^<]+</figcaption>").size(), 3u);
    for (const char* name : {"<dt>f(x) =</dt>", "<dt>f'(x) =</dt>", "<dt>f''(x) =</dt>", "<dt>N(x) =</dt>"})
        EXPECT_NE(html().find(name), std::string::npos) << name;
}

// Each of the three inline SVGs must announce itself as an image, carry an aria-label of at least
// 40 characters and open with a title just as long; any img tag must carry a non-empty alt text.
TEST_F(QuarticPage, DescribesEveryPicture) {
    const std::vector<std::string> svgs = all("<svg\\b[^>]*>");
    ASSERT_EQ(svgs.size(), 3u);
    for (const std::string& tag : svgs) {
        EXPECT_NE(tag.find("role=\"img\""), std::string::npos) << tag;
        EXPECT_TRUE(std::regex_search(tag, std::regex("aria-label=\"[^\"]{40,}\""))) << tag;
    }
    EXPECT_EQ(all("<svg\\b[^>]*>\\s*<title>[^<]{40,}</title>").size(), 3u);
    for (const std::string& img : all("<img\\b[^>]*>"))
        EXPECT_TRUE(std::regex_search(img, std::regex("alt=\"[^\"]+\""))) << img;
}

// What follows each `opening` up to the next `closing`, found without
// std::regex, whose recursion cannot take an embedded bitmap's length.
std::vector<std::string> between(const std::string& text, const std::string& opening, char closing) {
    // Plain string search: one entry per occurrence of `opening`, in page order.
    std::vector<std::string> found;
    // Resuming one past the last hit finds every occurrence, including ones that overlap.
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
        const std::size_t begin = at + opening.size();
        // With no `closing` after `begin`, find gives npos and substr takes the rest of the text.
        found.push_back(text.substr(begin, text.find(closing, begin) - begin));
    }
    return found;
}

// The page declares a Content-Security-Policy whose default source is none, and every reference it
// makes must stay inside the document.
TEST_F(QuarticPage, LoadsNothingFromOutside) {
    EXPECT_NE(html().find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
    std::size_t embedded = 0;
    // Every src and href target must be either a data: URI or a fragment of this page.
    for (const char* attribute : {"src=\"", "href=\""})
        for (const std::string& target : between(html(), attribute, '"')) {
            // rfind(prefix, 0) == 0 is a starts-with test.
            EXPECT_TRUE(target.rfind("data:", 0) == 0 || target.rfind("#", 0) == 0) << target.substr(0, 80);
            // Counts the embedded PNGs; the bool adds 0 or 1.
            embedded += target.rfind("data:image/png;base64,", 0) == 0;
        }
    EXPECT_EQ(embedded, 1u) << "the basin map, as a PNG inside its SVG";
    // CSS url() references, such as clip paths and gradients, must point at ids in this page.
    for (const std::string& target : between(html(), "url(", ')')) EXPECT_EQ(target.rfind("#", 0), 0u) << target;
    // "http" only in the SVG namespaces' names and the policy's http-equiv.
    auto count = [&](const std::string& text) {
        // Occurrences of `text` anywhere in the page, overlapping ones included.
        std::size_t n = 0;
        for (std::size_t at = html().find(text); at != std::string::npos; at = html().find(text, at + 1)) ++n;
        return n;
    };
    // Every "http" must be part of one of these three known strings: the SVG namespace, the xlink
    // namespace or the policy's http-equiv attribute. Any other link or reference would make the
    // counts differ.
    EXPECT_EQ(count("http"), count("xmlns=\"http://www.w3.org/2000/svg\"") +
                                 count("xmlns:xlink=\"http://www.w3.org/1999/xlink\"") + count("http-equiv=\""));
    // No stylesheet import, no script and no linked resource, each of which could fetch from
    // outside.
    EXPECT_EQ(html().find("@import"), std::string::npos);
    EXPECT_EQ(html().find("<script"), std::string::npos);
    EXPECT_EQ(html().find("<link"), std::string::npos);
}

// Inline SVGs share the page's ids: Cairo names the glyphs of each alike, and
// a clash would draw one chart's text with another's letters.
TEST_F(QuarticPage, IdsAreUniqueAndEveryReferenceResolves) {
    // A false second member from insert means the id was already seen; the leading blank in the
    // pattern keeps attributes whose names merely end in "id" out of the set.
    std::set<std::string> ids;
    for (const std::string& id : all(" id=\"([^\"]+)\"")) EXPECT_TRUE(ids.insert(id).second) << "repeated id " << id;
    // More than one id per picture, so the check below is not met by an empty set.
    EXPECT_GT(ids.size(), 3u);
    // Both xlink/href fragments and CSS url(#...) fragments must resolve to an id collected above.
    for (const char* pattern : {"href=\"#([^\"]+)\"", "url\\(#([^)]+)\\)"})
        for (const std::string& target : all(pattern)) EXPECT_TRUE(ids.count(target)) << "no id " << target;
}

// Checks that the verdicts reach the page with their exponents raised into superscripts.
TEST_F(QuarticPage, TellsEachVerdictWithItsPowersRaised) {
    EXPECT_NE(html().find("Newton's method converges to the root 1 in 7 steps."), std::string::npos);
    // Two matches: the runs from -3 and -0.5 end at the triple root with this floor, while the run
    // from 2 reaches the simple root and has none.
    EXPECT_EQ(all("near eps<sup>1/3</sup> = 4.8e-07").size(), 2u);
    // The function's own powers are raised too, not only those in the verdicts.
    EXPECT_NE(html().find("x<sup>4</sup> + 5x<sup>3</sup>"), std::string::npos);
}

// Runs that reach no root have no error to draw: the section says so
// instead of showing an empty chart.
TEST(CyclePage, SaysWhyThereAreNoErrorCurves) {
    // x^3 - 2x + 2 from 0 cycles instead of converging, so no run on this page has an error
    // series.
    explore::Subject cubic;
    std::string error;
    // make_subject returns 0 on success and otherwise fills `error`, which is printed on failure.
    ASSERT_EQ(explore::make_subject("x^3 - 2x + 2", cubic, error), 0) << error;
    explore::ReportOptions options = report_of({0.0}, methods::Options{}, 2);
    options.subject = cubic;
    explore::Page page;
    ASSERT_EQ(explore::lesson_page(options, page), 0);
    // No error chart is drawn at all, not merely an empty one.
    EXPECT_TRUE(page.errors.svg.empty());
    const std::string html = explore::page_html(page);
    // The errors section holds only its heading and one explanatory paragraph, then closes.
    EXPECT_TRUE(std::regex_search(html, std::regex("<section id=\"errors\">\\s*<h2>[^<]+</h2>\\s*<p class=\"what\">No run "
                                                   "reached a root[^<]*</p>\\s*</section>")));
    // The run's own verdict still tells why: the cycle of period 2.
    EXPECT_NE(html.find("cycle of period 2"), std::string::npos);
}

// A page of made-up text: markup in it is shown, never obeyed.
TEST(PageHtml, EscapesTextAndRaisesPowers) {
    // A page filled by hand, without running anything, so that each text field can hold markup and
    // power signs.
    explore::Page page;
    // Exercises each escape at once: "<", "&", '"' and ">" must be escaped, "'" is left alone,
    // "^(n+1)" becomes a superscript without its parentheses, and " = " splits the text into two
    // form spans.
    page.function = "x^(n+1) < 2 & \"x\" > 'y' = z^2";
    page.first_derivative = page.second_derivative = page.newton_map = "1";
    // One run whose texts include "<b>m</b>", which must appear escaped, and "v^2 & w", which must
    // appear as the verdict paragraph with a raised power and an escaped ampersand.
    page.runs.push_back(explore::PageRun{"0", "<b>m</b>", "a", "v^2 & w", {{"0", "1", "2", "", ""}}, {}, 0});
    // Every picture needs a real SVG for page_html to embed; a 10x10 painted one is enough. Its
    // alt text carries quotes and angle brackets, which must be escaped inside an attribute.
    for (explore::PagePicture* picture : {&page.errors, &page.sweep, &page.basins}) {
        ASSERT_EQ(explore::svg_text(10, 10, [](cairo_t* cr) { cairo_paint(cr); }, picture->svg), 0);
        picture->alt = "alt \"quoted\" <here>";
        picture->caption = "caption";
    }
    const std::string html = explore::page_html(page);
    // On failure, the first 3000 characters of the page are printed to show what was written
    // instead.
    EXPECT_NE(html.find("<span class=\"form\">x<sup>n+1</sup> &lt; 2 &amp; &quot;x&quot; &gt; 'y'</span> = "
                        "<span class=\"form\">z<sup>2</sup></span>"),
              std::string::npos)
        << html.substr(0, 3000);
    EXPECT_NE(html.find("<p class=\"verdict\">v<sup>2</sup> &amp; w</p>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;m&lt;/b&gt;"), std::string::npos);
    // The alt text reaches the SVG's aria-label with its quotes and brackets escaped, so the
    // attribute cannot be closed early.
    EXPECT_NE(html.find("aria-label=\"alt &quot;quoted&quot; &lt;here&gt;\""), std::string::npos);
    // No raw <b> anywhere: the made-up markup was never written as markup.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
}

}  // namespace
