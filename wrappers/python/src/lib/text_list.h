// Conversion of a Python sequence of str into owned UTF-8 copies.
#pragma once

#include <Python.h>

#include "lib/text_arena.h"

namespace quillet::python {

// Refuses a str and every non-sequence, then copies the UTF-8 form of each item, in
// iteration order, into `texts`. On failure sets the error (a TypeError for a wrong type) and
// returns false; the caller drops `texts` with whatever it holds.
bool convert_text_list(PyObject* object, TextArena& texts);

}  // namespace quillet::python
