// batch_is_valid(emails, *, allow_smtputf8=True): one verdict per element of a sequence.
#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/batch_check.h"
#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fast_is_valid.h"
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

// Checks each item of an exact list or tuple as soon as its text is taken, while the string
// is still in the cache: a second pass over a million scattered strings costs a cache miss
// each. The answers and the errors are those of converting everything first, because no
// Python code runs in between and the flag, a real bool, cannot fail.
bool check_items_in_place(PyObject* sequence, bool allow_smtputf8,
                          std::vector<std::uint8_t>& verdicts) {
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence);
    verdicts.reserve(static_cast<std::size_t>(size));
    Utf8Scratch scratch;
    for (Py_ssize_t i = 0; i < size; ++i) {
        std::string_view text;
        if (!convert_text(PySequence_Fast_GET_ITEM(sequence, i), scratch, text)) return false;
        verdicts.push_back(fast_is_valid(text, allow_smtputf8) ? 1 : 0);
    }
    return true;
}

PyObject* batch_is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        PyObject* slots[2];
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        PyObject* emails = slots[0];
        PyObject* flag = slots[1];
        std::vector<std::uint8_t> verdicts;
        if ((PyList_CheckExact(emails) || PyTuple_CheckExact(emails)) &&
            (flag == nullptr || PyBool_Check(flag))) {
            if (!check_items_in_place(emails, flag != Py_False, verdicts)) {
                prefix_conversion_error("emails");
                return nullptr;
            }
            return to_python_list(verdicts);
        }
        {
            // The copies are released before the result list is built, so the two never
            // occupy memory together.
            TextList list;
            if (!convert_text_list(emails, list)) {
                prefix_conversion_error("emails");
                return nullptr;
            }
            bool allow_smtputf8 = true;
            if (!convert_optional_flag_argument(flag, "allow_smtputf8", allow_smtputf8)) {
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
    as_method_routine(batch_is_valid),
    METH_FASTCALL | METH_KEYWORDS,
    "batch_is_valid(emails, *, allow_smtputf8=True)\n--\n\nBatch validate multiple emails (for "
    "high throughput)",
};

}  // namespace quillet::python
