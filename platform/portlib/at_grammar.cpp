#include "platform/portlib/at_grammar.h"

namespace kestle_portlib {

const AtFinalCode kAtFinalCodes[] = {
    {"OK", 1, AtFinalForm::WholeLine},
    {"ERROR", 2, AtFinalForm::WholeLine},
    {"+CMS ERROR: ", 3, AtFinalForm::ErrorText},
    {"+CME ERROR: ", 4, AtFinalForm::ErrorText},
    // some modems refuse with the bare word and no code
    {"+CMS ERROR", 3, AtFinalForm::WholeLine},
    {"+CME ERROR", 4, AtFinalForm::WholeLine},
    {"> ", 11, AtFinalForm::Prompt},
    {"not support", 13, AtFinalForm::WholeLine},
};
const size_t kAtFinalCodeCount = sizeof(kAtFinalCodes) / sizeof(kAtFinalCodes[0]);

namespace {

bool StartsWith(std::string_view text, std::string_view head)
{
    return text.substr(0, head.size()) == head;
}

// Length of the line end at the start of text: 2 for "\r\n", 1 for "\r" or "\n", 0 for none.
size_t LineEndLength(std::string_view text)
{
    if (StartsWith(text, "\r\n"))
        return 2;
    return !text.empty() && (text[0] == '\r' || text[0] == '\n') ? 1 : 0;
}

}  // namespace

bool AtLineStartsAt(std::string_view text, size_t i)
{
    return i == 0 || text[i - 1] == '\n' || (text[i - 1] == '\r' && (i >= text.size() || text[i] != '\n'));
}

namespace {

// Length of the final code line at the start of line (its line end too), 0 for none.
size_t FinalLineLength(std::string_view line, const AtFinalCode** code)
{
    for (size_t i = 0; i < kAtFinalCodeCount; ++i) {
        const AtFinalCode& row = kAtFinalCodes[i];
        const std::string_view text = row.text;
        if (!StartsWith(line, text))
            continue;
        size_t end = text.size();
        if (row.form == AtFinalForm::ErrorText) {
            end = line.find_first_of("\r\n", end);
            if (end == std::string_view::npos)
                continue;
        }
        if (row.form != AtFinalForm::Prompt) {
            const size_t lineEnd = LineEndLength(line.substr(end));
            if (lineEnd == 0)
                continue;
            end += lineEnd;
        }
        if (code != nullptr)
            *code = &row;
        return end;
    }
    return 0;
}

}  // namespace

const AtFinalCode* AtFinalCodeOfLine(std::string_view line)
{
    const AtFinalCode* code = nullptr;
    return FinalLineLength(line, &code) > 0 ? code : nullptr;
}

size_t AtFinalCodeEnd(std::string_view text, size_t from, const AtFinalCode** code)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i >= from && !quoted && AtLineStartsAt(text, i)) {
            const size_t length = FinalLineLength(text.substr(i), code);
            if (length > 0)
                return i + length;
        }
        if (text[i] == '"')
            quoted = !quoted;
    }
    return std::string_view::npos;
}

bool AtAnyFinalCode(std::string_view text, bool (*accept)(const AtFinalCode& code))
{
    const AtFinalCode* code = nullptr;
    for (size_t end = AtFinalCodeEnd(text, 0, &code); end != std::string_view::npos;
         end = AtFinalCodeEnd(text, end, &code)) {
        if (accept(*code))
            return true;
    }
    return false;
}

}  // namespace kestle_portlib
