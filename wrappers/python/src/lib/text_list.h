// Conversion of a Python sequence of str into UTF-8 texts for one call.
#pragma once

#include <Python.h>

#include <string_view>
#include <vector>

#include "lib/text_arena.h"

namespace quillet::python {

// Owned UTF-8 copies of the items of a sequence, in order. The sequence's own code may drop
// an item during iteration, so its text is copied, never borrowed. (batch_is_valid reads an
// exact list or tuple in place on its own path, where no Python code can run.)
struct TextList {
    std::vector<std::string_view> texts;
    TextArena copies;
};

// Refuses a str and every non-sequence, then copies the UTF-8 form of every item in
// iteration order. On failure sets the error (a TypeError for a wrong type) and returns
// false; the caller drops `list` with whatever it holds.
bool convert_text_list(PyObject* object, TextList& list);

}  // namespace quillet::python
