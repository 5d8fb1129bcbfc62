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
constexpr bool kAllowSmtputf8Default = true;

bool convert_allow_smtputf8(PyObject* argument, bool& allow_smtputf8) {
    return convert_optional_flag_argument(argument, kTable.keyword_only[0], allow_smtputf8);
}

// Every tier refuses a non-ASCII text over the address limit (the long plain-ASCII tier
// takes only ASCII, the structural pass checks the length first), so a text with more
// characters than the limit is answered without being encoded, and one encoded over it
// without being checked. Its conversion, lone-surrogate error included, still comes before
// the flag's. Out of line: the scratch takes no room in the frame of the plain-ASCII path.
[[gnu::noinline]] PyObject* is_valid_non_ascii(PyObject* email, PyObject* flag_argument) {
    Utf8Scratch scratch;
    std::string_view text;
    const bool over_limit = static_cast<std::size_t>(PyUnicode_GET_LENGTH(email)) > kMaxAddressSize;
    if (!(over_limit ? check_encodable(email) : encode_utf8(email, scratch, text))) return nullptr;
    bool allow_smtputf8 = kAllowSmtputf8Default;
    if (!convert_allow_smtputf8(flag_argument, allow_smtputf8)) return nullptr;
    if (over_limit || text.size() > kMaxAddressSize) Py_RETURN_FALSE;
    return to_python_bool(fast_is_valid(text, allow_smtputf8));
}

PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        if (std::string_view text; lone_plain_text(args, nargs, kwnames, text)) {
            return to_python_bool(fast_is_valid(text, kAllowSmtputf8Default));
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
