// Conversion of a Python sequence of str into UTF-8 texts for one call.
#pragma once

#include <Python.h>

#include <string_view>
#include <vector>

#include "lib/text_arena.h"

namespace quillet::python {

// The UTF-8 texts of a sequence, in order. Items of an exact list or tuple are read in place:
// the caller holds the sequence, which holds the items, and no Python code runs before the
// texts are used, so their buffers cannot change or go. Items of any other sequence may be
// dropped by the sequence's own code during iteration, so they are copied into `copies`.
struct TextList {
    std::vector<std::string_view> texts;
    TextArena copies;
};

// Refuses a str and every non-sequence, then takes the UTF-8 form of every item in iteration
// order. On failure sets the error (a TypeError for a wrong type) and returns false; the
// caller drops `list` with whatever it holds.
bool convert_text_list(PyObject* object, TextList& list);

}  // namespace quillet::python
