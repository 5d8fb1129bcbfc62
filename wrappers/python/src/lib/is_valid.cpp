// is_valid(email, *, allow_smtputf8=True): the three-tier fast check on the string's own
// UTF-8 buffer.
#include <string_view>

#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fast_is_valid.h"
#include "lib/fault_barrier.h"

namespace quillet::python {
namespace {

constexpr const char* kPositional[] = {"email"};
constexpr const char* kKeywordOnly[] = {"allow_smtputf8"};
constexpr ParameterTable kTable{"is_valid", nullptr, kPositional, 1, kKeywordOnly};

PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        PyObject* slots[2];
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        std::string_view email;
        bool allow_smtputf8 = true;
        if (!convert_text_argument(slots[0], "email", email) ||
            !convert_optional_flag_argument(slots[1], "allow_smtputf8", allow_smtputf8)) {
            return nullptr;
        }
        return to_python_bool(fast_is_valid(email, allow_smtputf8));
    });
}

}  // namespace

PyMethodDef is_valid_method = {
    "is_valid",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(is_valid)),
    METH_FASTCALL | METH_KEYWORDS,
    "is_valid(email, *, allow_smtputf8=True)\n--\n\nCheck if email is valid (returns bool, no "
    "exception)",
};

}  // namespace quillet::python
