// is_valid(email, *, allow_smtputf8=True): the three-tier fast check on the string's UTF-8
// form, read in place for plain ASCII and from the code units otherwise.
#include <optional>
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
constexpr bool kAllowSmtputf8Default = true;

bool convert_allow_smtputf8(PyObject* argument, bool& allow_smtputf8) {
    return convert_optional_flag_argument(argument, kTable.keyword_only[0], allow_smtputf8);
}

// A str that is not plain ASCII is judged from its code units, never encoded. Its
// conversion, the lone-surrogate error, comes before the flag's: a flag that may fail (not
// True, False or absent) waits for a check of the text alone. Out of line: the plain-ASCII
// path keeps a small frame.
[[gnu::noinline]] PyObject* is_valid_non_ascii(PyObject* email, PyObject* flag_argument) {
    const bool flag_may_fail = flag_argument != nullptr && !PyBool_Check(flag_argument);
    if (flag_may_fail && !check_encodable(email)) return nullptr;
    bool allow_smtputf8 = kAllowSmtputf8Default;
    if (!convert_allow_smtputf8(flag_argument, allow_smtputf8)) return nullptr;
    const std::optional<bool> verdict = fast_is_valid_str(email, allow_smtputf8);
    if (!verdict) {
        raise_encode_error(email);
        return nullptr;
    }
    return to_python_bool(*verdict);
}

PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        if (PyObject* email = lone_exact_str(args, nargs, kwnames)) {
            if (!PyUnicode_IS_COMPACT_ASCII(email)) return is_valid_non_ascii(email, nullptr);
            return to_python_bool(
                fast_is_valid(compact_ascii_characters(email), kAllowSmtputf8Default));
        }
        ArgumentSlots<kTable> slots;
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        PyObject* email = slots[0];
        if (!check_text_argument(email, kTable.positional[0])) return nullptr;
        if (!PyUnicode_IS_ASCII(email)) return is_valid_non_ascii(email, slots[1]);
        bool allow_smtputf8 = kAllowSmtputf8Default;
        if (!convert_allow_smtputf8(slots[1], allow_smtputf8)) return nullptr;
        return to_python_bool(fast_is_valid(ascii_characters(email), allow_smtputf8));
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
