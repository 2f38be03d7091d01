// The function a command studies: the study's quartic unless --f names another.
#include <cassert>

#include "explore/explore.h"

namespace explore {

namespace {

// The quartic as a person types it; parsed, it evaluates exactly as the
// study's own F, DF and D2F, which the expression tests hold it to.
constexpr const char* QUARTIC_TEXT = "x^4 + 5*x^3 + 6*x^2 - 4*x - 8";

}  // namespace

Subject study_subject() {
    const expression::Parsed parsed = expression::parse(QUARTIC_TEXT);
    assert(parsed.error.status == expression::PARSE_OK);
    // The quartic's Function is a static of the methods layer, owned by no one.
    return Subject{QUARTIC_TEXT, false, expression::derivatives(parsed.expression),
                   std::shared_ptr<const scalars::Function>(std::shared_ptr<void>(), &methods::quartic())};
}

std::string printed(const expression::Expression& e) {
    const expression::Printed text = expression::print(e);
    return text.status == expression::PRINT_OK ? text.text : "(too long to print)";
}

int make_subject(std::string_view text, Subject& subject, std::string& error) {
    const expression::Parsed parsed = expression::parse(text);
    if (parsed.error.status != expression::PARSE_OK) {
        const expression::ErrorLines lines = expression::error_lines(text, parsed.error);
        error = "--f: " + parsed.error.message + "\n  " + lines.text + "\n  " + lines.caret;
        return 2;
    }
    expression::Derivatives derivatives = expression::derivatives(parsed.expression);
    auto function = std::make_shared<const expression::ExpressionFunction>(derivatives);
    subject = Subject{std::string(text), true, std::move(derivatives), std::move(function)};
    return 0;
}

}  // namespace explore
