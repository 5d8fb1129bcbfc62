// is_valid(email, *, allow_smtputf8=True): the three-tier fast check on the string's UTF-8
// form.
#include <string_view>

#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fast_is_valid.h"
#include "lib/fault_barrier.h"
#include "rules/limits.h"

namespace quillet::python {
namespace {

constexpr const char* kPositional[] = {"email"};
constexpr const char* kKeywordOnly[] = {"allow_smtputf8"};
constexpr ParameterTable kTable{"is_valid", nullptr, kPositional, 1, kKeywordOnly};

PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        ArgumentSlots<kTable> slots;
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        TextShape shape{};
        bool allow_smtputf8 = true;
        if (!measure_text_argument(slots[0], kTable.positional[0], shape) ||
            !convert_optional_flag_argument(slots[1], kTable.keyword_only[0], allow_smtputf8)) {
            return nullptr;
        }
        // Every tier refuses a non-ASCII text over the address limit (the long plain-ASCII
        // tier takes only ASCII, the structural pass checks the length first), so such a
        // text is answered from its measure alone, never encoded.
        if (!shape.ascii && shape.utf8_size > kMaxAddressSize) Py_RETURN_FALSE;
        return to_python_bool(with_utf8_form(slots[0], shape, [&](std::string_view text) {
            return fast_is_valid(text, allow_smtputf8);
        }));
    });
}

}  // namespace

PyMethodDef is_valid_method = {
    "is_valid",
    as_method_routine(is_valid),
    METH_FASTCALL | METH_KEYWORDS,
    "is_valid(email, *, allow_smtputf8=True)\n--\n\nCheck if email is valid (returns bool, no "
    "exception)",
};

}  // namespace quillet::python
