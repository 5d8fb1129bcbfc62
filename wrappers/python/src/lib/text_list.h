// Conversion of a Python sequence of str into owned texts for one call.
#pragma once

#include <Python.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/text_arena.h"

namespace quillet::python {

// The copy of one item: the characters of a plain-ASCII str, which are its UTF-8 form, or the
// code units of any other str, which the fast check reads as they are.
using CopiedText = std::variant<std::string_view, std::span<const std::uint8_t>,
                                std::span<const std::uint16_t>, std::span<const std::uint32_t>>;

// Owned copies of the items of a sequence, in order. The sequence's own code may drop an
// item during iteration, so its text is copied, never borrowed. (batch_is_valid reads an
// exact list or tuple in place on its own path, where no Python code can run.)
struct TextList {
    std::vector<CopiedText> texts;
    TextArena copies;
};

// Refuses a str and every non-sequence, then copies every item in iteration order; a str
// holding a lone surrogate raises the interpreter's UnicodeEncodeError, as its encoding
// would. On failure sets the error (a TypeError for a wrong type) and returns false; the
// caller drops `list` with whatever it holds. The copies take as much room as the sequence
// gives items: when that cannot be had, std::bad_alloc propagates.
bool convert_text_list(PyObject* object, TextList& list);

}  // namespace quillet::python
