// is_valid_ultra(email): the zero-copy check on the string's own characters.
#include "fastpath/ultra_check.h"
#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fault_barrier.h"

namespace quillet::python {
namespace {

constexpr const char* kPositional[] = {"email"};
constexpr ParameterTable kTable{"is_valid_ultra", nullptr, kPositional, 1, {}};

// ultra_check accepts no text with a non-ASCII byte, so only plain ASCII, which is its own
// UTF-8 form, is ever read; other text is only checked for the lone-surrogate error.
PyObject* is_valid_ultra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        if (std::string_view text; lone_plain_text(args, nargs, kwnames, text)) {
            return to_python_bool(ultra_check(text));
        }
        ArgumentSlots<kTable> slots;
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        PyObject* email = slots[0];
        if (!check_text_argument(email, kTable.positional[0])) return nullptr;
        if (PyUnicode_IS_ASCII(email)) return to_python_bool(ultra_check(ascii_characters(email)));
        return check_encodable(email) ? to_python_bool(false) : nullptr;
    });
}

}  // namespace

PyMethodDef is_valid_ultra_method = {
    "is_valid_ultra",
    as_method_routine(is_valid_ultra),
    METH_FASTCALL | METH_KEYWORDS,
    "is_valid_ultra(email)\n--\n\nUltra-fast is_valid using zero-copy validation",
};

}  // namespace quillet::python
