// The lesson page as one HTML document that needs nothing else: the styles
// in a <style> element, each picture an inline <svg> (a bitmap inside one as
// a data: URI), and a content policy that refuses every other load, so that
// a stray reference shows as an error in the browser instead of a silent
// request.  No script: the page reads the same with scripts off.
#include <cassert>
#include <cctype>
#include <string_view>

#include "explore/explore.h"

namespace explore {

namespace {

// The policy blocks every load by default, then allows images only from data: URIs and styles only
// inline; with no script source named, scripts are refused as well.
constexpr std::string_view CONTENT_POLICY = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

// Phone first; wider screens get a wider column; print keeps every picture,
// run and table row whole on its page, on A4 and Letter alike.
constexpr std::string_view STYLE = R"(
:root { color-scheme: light; }
body { margin: 0; background: #fff; color: #1b1b1b; font: 16px/1.5 "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; }
main { max-width: 54rem; margin: 0 auto; padding: 1rem 1.25rem 2rem; }
h1 { font-size: 1.55rem; line-height: 1.25; margin: .5rem 0 1rem; }
h2 { font-size: 1.25rem; margin: 2rem 0 .4rem; border-bottom: 1px solid #ccc; }
h3 { font-size: 1.05rem; margin: 0 0 .3rem; }
p { margin: .4rem 0; }
.what { color: #454545; }
code, table { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; }
.formulas { display: grid; grid-template-columns: max-content 1fr; gap: .3rem .8rem; margin: .6rem 0; }
.formulas dt { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; white-space: nowrap; }
.formulas dd { margin: 0; }
.form { display: inline-block; max-width: 100%; overflow-wrap: break-word; }
sup { font-size: .7em; line-height: 0; }
.run { margin: 1.2rem 0; padding: .2rem 0 .2rem .8rem; border-left: 4px solid #1f66bf; }
.table-wrap { overflow-x: auto; }
table { border-collapse: collapse; font-size: .85rem; margin: .5rem 0; }
th, td { padding: .1rem .55rem; text-align: right; white-space: nowrap; }
th { border-bottom: 1px solid #888; font-weight: bold; }
tr.gap td { text-align: center; color: #666; font-style: italic; }
figure { margin: 1rem 0; break-inside: avoid; page-break-inside: avoid; }
figure svg { display: block; width: 100%; max-width: 100%; height: auto; }
figure.square svg { max-width: 34rem; margin: 0 auto; }
figcaption { color: #454545; font-size: .92rem; margin-top: .3rem; }
footer { color: #666; font-size: .85rem; margin-top: 2rem; }
@media (max-width: 480px) {
  main { padding: .6rem .7rem 1.5rem; }
  h1 { font-size: 1.3rem; }
  .formulas { grid-template-columns: 1fr; gap: 0; }
  .formulas dd { margin-bottom: .4rem; }
  .run { padding-left: .5rem; border-left-width: 3px; }
  table { font-size: .64rem; }
  th, td { padding: .1rem .25rem; }
}
@media print {
  @page { margin: 14mm; }
  body { font-size: 10pt; }
  main { max-width: none; padding: 0; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
  .run, figure, tr { break-inside: avoid; page-break-inside: avoid; }
  .table-wrap { overflow: visible; }
  figure svg { width: 70%; margin: 0 auto; }
  figure.square svg { width: 100%; max-width: 110mm; }
}
)";

// Every attribute on the page is written in double quotes, so escaping these four characters lets
// the same text go into element content or into an attribute value.
void append_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// Text as the program prints it (x^4, eps^(1/3)) with its powers raised;
// in a formula (`forms`) each " = " form is kept whole on a line where it fits.
void append_math(std::string& out, std::string_view text, bool forms) {
    // With forms, each side of " = " sits in its own inline-block span, so a line can break only
    // at the equals signs. For example, "f = g = h" becomes three whole spans.
    if (forms) out += "<span class=\"form\">";
    std::size_t i = 0;
    while (i < text.size()) {
        // The " = " split happens only in formula mode; a verdict keeps its equals signs as plain
        // text.
        if (forms && text.substr(i, 3) == " = ") {
            out += "</span> = <span class=\"form\">";
            i += 3;
        } else if (text[i] == '^' && i + 1 < text.size()) {
            std::size_t end = i + 1;
            std::string_view power;
            // A bracketed power runs to its matching ')' by counting depth. For "eps^(1/3)", end
            // stops just past ')' and the substring is "1/3". If the text ends while a bracket is
            // still open, the extra +1 keeps the last character: "x^(ab" gives "ab".
            if (text[end] == '(') {
                int depth = 0;
                do {
                    depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
                    ++end;
                } while (end < text.size() && depth > 0);
                power = text.substr(i + 2, end - i - 3 + (depth > 0 ? 1 : 0));
            } else {
                while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
                power = text.substr(i + 1, end - i - 1);
            }
            // An empty power, as in "x^-1" or "x^()", keeps the caret as text. The characters
            // after it are then written one at a time.
            if (power.empty()) {
                out += '^';
                ++i;
                continue;
            }
            out += "<sup>";
            append_escaped(out, power);
            out += "</sup>";
            // Skips the whole power, including its closing bracket, so none of it is written
            // twice.
            i = end;
        } else {
            append_escaped(out, text.substr(i, 1));
            ++i;
        }
    }
    if (forms) out += "</span>";
}

// Only the text is escaped; tag and attributes are written as given, so callers must pass
// ready-made markup there.
void append_element(std::string& out, std::string_view tag, std::string_view text, std::string_view attributes = {}) {
    out += '<';
    out += tag;
    if (!attributes.empty()) out.append(" ").append(attributes);
    out += '>';
    append_escaped(out, text);
    out.append("</").append(tag).append(">\n");
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, not after the match. Without this, a replacement
    // that contains the pattern, such as "id=\"" becoming "id=\"errors-", would be found again and
    // again without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Cairo's SVG document made fit to stand inside the page: without its XML
// declaration, its fixed size (the style sizes it from the viewBox), and
// with its ids (glyphs, clips, images) prefixed, since every inline SVG
// shares the page's one id space and Cairo names them alike in each.
void append_inline_svg(std::string& out, const PagePicture& picture, std::string_view prefix) {
    // Cutting at the root element drops the XML declaration and anything else before it, which
    // cannot appear inside HTML. An SVG without a root element breaks the precondition.
    const std::size_t root = picture.svg.find("<svg");
    assert(root != std::string::npos);
    std::string svg = picture.svg.substr(root);
    const std::size_t root_end = svg.find('>');
    assert(root_end != std::string::npos);
    // The tag is kept without its '>' so that role and aria-label can be added before it is
    // closed.
    std::string tag = svg.substr(0, root_end);
    // The leading space in each pattern keeps attributes such as stroke-width from matching. Each
    // erase runs from that space through the value's closing quote, and the viewBox stays.
    for (const std::string_view size : {" width=\"", " height=\""}) {
        const std::size_t at = tag.find(size);
        if (at == std::string::npos) continue;
        tag.erase(at, tag.find('"', at + size.size()) + 1 - at);
    }
    std::string body = svg.substr(root_end + 1);
    const std::string p(prefix);
    // These three patterns cover both definitions and uses. For example, id="glyph0-1" and
    // xlink:href="#glyph0-1" both gain the "errors-" prefix, since "href=\"#" also matches inside
    // xlink:href.
    replace_all(body, "id=\"", "id=\"" + p + "-");
    replace_all(body, "href=\"#", "href=\"#" + p + "-");
    replace_all(body, "url(#", "url(#" + p + "-");
    out += tag;
    // The alt text is given twice, as the aria-label and as a title element, so it reaches screen
    // readers and hover tooltips alike.
    out += " role=\"img\" aria-label=\"";
    append_escaped(out, picture.alt);
    out += "\">\n";
    append_element(out, "title", picture.alt);
    out += body;
    // The body may end without a newline, and the next markup should start on its own line.
    if (out.back() != '\n') out += '\n';
}

// A section's opening: its heading and, when given, the line saying what it shows.
void open_section(std::string& out, std::string_view id, std::string_view heading, std::string_view what = {}) {
    // The id is written unescaped; every caller passes a fixed literal.
    out.append("<section id=\"").append(id).append("\">\n");
    append_element(out, "h2", heading);
    if (!what.empty()) append_element(out, "p", what, "class=\"what\"");
}

void append_figure(std::string& out, std::string_view id, std::string_view heading, const PagePicture& picture,
                   bool square) {
    // A picture with nothing to show leaves its section saying why.
    if (picture.svg.empty()) {
        // The caption becomes the section's "what" line, and no figure element is written.
        open_section(out, id, heading, picture.caption);
        out += "</section>\n";
        return;
    }
    open_section(out, id, heading);
    out += square ? "<figure class=\"square\">\n" : "<figure>\n";
    // The section id is the prefix for the picture's own ids, so the pictures stay apart only
    // while section ids differ.
    append_inline_svg(out, picture, id);
    append_element(out, "figcaption", picture.caption);
    out += "</figure>\n</section>\n";
}

void append_row(std::string& out, const PageRow& row, std::string_view cell) {
    out += "<tr>";
    // The five cells follow the fixed column order of the header row built in append_run.
    for (const std::string* text : {&row.step, &row.x, &row.error, &row.rate, &row.order}) {
        out.append("<").append(cell).append(">");
        append_escaped(out, *text);
        out.append("</").append(cell).append(">");
    }
    out += "</tr>\n";
}

void append_run(std::string& out, const PageRun& run) {
    // A run shows at least one leading row. It has trailing rows exactly when some rows are
    // hidden, since those rows are written only after the gap row.
    assert(!run.first_rows.empty() && (run.hidden_rows == 0) == run.last_rows.empty());
    out += "<article class=\"run\">\n";
    append_element(out, "h3", "From x0 = " + run.start + ": " + run.method + ", " + run.arithmetic);
    out += "<p class=\"verdict\">";
    append_math(out, run.verdict, false);
    out += "</p>\n";
    out += "<div class=\"table-wrap\"><table>\n";
    out += "<thead>";
    // The header is built as an ordinary row with th cells, so it lines up with the data cells by
    // construction.
    append_row(out, PageRow{"n", "x_n", "|x_n - r|", "rate", "order"}, "th");
    out += "</thead>\n<tbody>\n";
    for (const PageRow& row : run.first_rows) append_row(out, row, "td");
    // The gap row spans all five columns and sets the count in the right number: 1 gives "1 step
    // not shown" and 12 gives "12 steps not shown".
    if (run.hidden_rows > 0) {
        out += "<tr class=\"gap\"><td colspan=\"5\">";
        out += std::to_string(run.hidden_rows) + (run.hidden_rows == 1 ? " step" : " steps") + " not shown";
        out += "</td></tr>\n";
        for (const PageRow& row : run.last_rows) append_row(out, row, "td");
    }
    out += "</tbody>\n</table></div>\n</article>\n";
}

void append_formula(std::string& out, std::string_view name, std::string_view text) {
    append_element(out, "dt", name);
    out += "<dd><code>";
    append_math(out, text, true);
    out += "</code></dd>\n";
}

}  // namespace

std::string page_html(const Page& page) {
    // The title element is plain escaped text, so powers stay as "x^3" there; the h1 below raises
    // them.
    const std::string title = "Newton's method on f(x) = " + page.function;
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The policy is set with a meta tag because the page is a standalone file with no server to
    // send headers.
    out.append("<meta http-equiv=\"Content-Security-Policy\" content=\"").append(CONTENT_POLICY).append("\">\n");
    append_element(out, "title", title);
    // The stylesheet is a fixed constant, written unescaped into the style element.
    out.append("<style>").append(STYLE).append("</style>\n</head>\n<body>\n<main>\n");
    out += "<h1>Newton's method on f(x) = ";
    append_math(out, page.function, true);
    out += "</h1>\n";

    open_section(out, "function", "The function and its derivatives",
                 "The function whose roots are sought, and the exact derivatives every method below uses.");
    out += "<dl class=\"formulas\">\n";
    // Each formula is a dt/dd pair. The grid style puts the name and the expression side by side,
    // and on narrow screens it stacks them.
    append_formula(out, "f(x) =", page.function);
    append_formula(out, "f'(x) =", page.first_derivative);
    append_formula(out, "f''(x) =", page.second_derivative);
    out += "</dl>\n</section>\n";

    open_section(out, "newton-map", "The Newton map",
                 "Each step of Newton's method replaces x by N(x), the point where the tangent at x meets the axis; "
                 "a root of f is a point N leaves where it is.");
    out += "<dl class=\"formulas\">\n";
    append_formula(out, "N(x) =", page.newton_map);
    out += "</dl>\n</section>\n";

    open_section(out, "runs", "The runs",
                 "For each start: what the method did, in words, and the first and last rows of its table "
                 "(x_n the iterate, |x_n - r| its distance from the root, rate the ratio of successive errors, "
                 "order the estimated order of convergence).");
    // The runs are written in the order the page holds them, each as its own article.
    for (const PageRun& run : page.runs) append_run(out, run);
    out += "</section>\n";

    // The error and sweep sections always appear, and when their picture is empty they keep only
    // the caption.
    append_figure(out, "errors", "The error curves", page.errors, false);
    append_figure(out, "sweep", "A sweep over start values", page.sweep, false);
    // The basin section, by contrast, is left out entirely when it has no picture.
    if (!page.basins.svg.empty()) append_figure(out, "basins", "The basins in the complex plane", page.basins, true);
    out += "<footer>Made by newton-explore report.</footer>\n</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace explore
