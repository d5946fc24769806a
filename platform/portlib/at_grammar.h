#pragma once
// The grammar of an AT answer's end: one table of final result codes, read
// alike by the port library's completion rule, the AT engine and the probe.
#include <cstddef>
#include <string_view>

#include "platform/portlib/KestlePortServer.h"

namespace kestle_portlib {

enum class AtFinalForm {
    WholeLine,  // the line is the code ("OK")
    ErrorText,  // the code, then an error text to the line end ("+CME ERROR: 10")
    Prompt,     // the line starts with the code and has no end ("> ")
};

constexpr int kAtResultOk = 1;

struct AtFinalCode {
    const char* text;
    int result;  // the engine's result code (1 OK, 2 ERROR, 3 +CMS, 4 +CME, 11 prompt, 13 not support)
    AtFinalForm form;
};

KESTLE_API extern const AtFinalCode kAtFinalCodes[];
KESTLE_API extern const size_t kAtFinalCodeCount;

// True when a line starts at i of text: the text's start, behind "\n", or
// behind a "\r" that no "\n" follows (S3/S4 changed).
KESTLE_API bool AtLineStartsAt(std::string_view text, size_t i);

// The final code that the line at the start of line is, whole ("OK" then a
// "\r" or "\n"; an error text up to its line end); nullptr for none.
KESTLE_API const AtFinalCode* AtFinalCodeOfLine(std::string_view line);

// The first final code line at a line start at or after from, outside double
// quotes: where its line ends (past "\r\n", "\r" or "\n"; past "> " for the
// prompt), npos when none has come. *code gets its row.
KESTLE_API size_t AtFinalCodeEnd(std::string_view text, size_t from = 0, const AtFinalCode** code = nullptr);

// True when a final code line that accept takes stands anywhere in text.
KESTLE_API bool AtAnyFinalCode(std::string_view text, bool (*accept)(const AtFinalCode& code));
inline bool AtIsOk(const AtFinalCode& code) { return code.result == kAtResultOk; }
inline bool AtIsRefusal(const AtFinalCode& code) { return code.result != kAtResultOk && code.form != AtFinalForm::Prompt; }

}  // namespace kestle_portlib
