// is_valid_ultra(email): the zero-copy check on the string's own UTF-8 buffer.
#include <string_view>

#include "fastpath/ultra_check.h"
#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fault_barrier.h"

namespace quillet::python {
namespace {

constexpr const char* kPositional[] = {"email"};
constexpr ParameterTable kTable{"is_valid_ultra", nullptr, kPositional, 1, {}};

PyObject* is_valid_ultra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        PyObject* slots[1];
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        std::string_view email;
        if (!convert_text_argument(slots[0], "email", email)) return nullptr;
        return to_python_bool(ultra_check(email));
    });
}

}  // namespace

PyMethodDef is_valid_ultra_method = {
    "is_valid_ultra",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(is_valid_ultra)),
    METH_FASTCALL | METH_KEYWORDS,
    "is_valid_ultra(email)\n--\n\nUltra-fast is_valid using zero-copy validation",
};

}  // namespace quillet::python
