// batch_is_valid(emails, *, allow_smtputf8=True): one verdict per element of a sequence.
#include <cstdint>
#include <vector>

#include "lib/batch_check.h"
#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fault_barrier.h"
#include "lib/py_ref.h"
#include "lib/text_list.h"

namespace quillet::python {
namespace {

constexpr const char* kPositional[] = {"emails"};
constexpr const char* kKeywordOnly[] = {"allow_smtputf8"};
constexpr ParameterTable kTable{"batch_is_valid", nullptr, kPositional, 1, kKeywordOnly};

PyObject* to_python_list(const std::vector<std::uint8_t>& verdicts) {
    PyRef list(PyList_New(static_cast<Py_ssize_t>(verdicts.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python_bool(verdicts[i] != 0));
    }
    return list.release();
}

PyObject* batch_is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        PyObject* slots[2];
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        std::vector<std::uint8_t> verdicts;
        {
            // Any copies are released before the result list is built, so the two never
            // occupy memory together.
            TextList list;
            if (!convert_text_list(slots[0], list)) {
                prefix_conversion_error("emails");
                return nullptr;
            }
            bool allow_smtputf8 = true;
            if (!convert_optional_flag_argument(slots[1], "allow_smtputf8", allow_smtputf8)) {
                return nullptr;
            }
            verdicts = batch_check(list.texts, allow_smtputf8);
        }
        return to_python_list(verdicts);
    });
}

}  // namespace

PyMethodDef batch_is_valid_method = {
    "batch_is_valid",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(batch_is_valid)),
    METH_FASTCALL | METH_KEYWORDS,
    "batch_is_valid(emails, *, allow_smtputf8=True)\n--\n\nBatch validate multiple emails (for "
    "high throughput)",
};

}  // namespace quillet::python
