// validate_email(email, *, check_deliverability=False, allow_smtputf8=True).
#include <string_view>

#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fault_barrier.h"
#include "lib/validated_email_type.h"

namespace quillet::python {
namespace {

constexpr const char* kPositional[] = {"email"};
constexpr const char* kKeywordOnly[] = {"check_deliverability", "allow_smtputf8"};
constexpr ParameterTable kTable{"validate_email", nullptr, kPositional, 1, kKeywordOnly};
constexpr bool kAllowSmtputf8Default = true;

PyObject* validate_email(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        if (std::string_view text; lone_plain_text(args, nargs, kwnames, text)) {
            return validate_to_python(text, kAllowSmtputf8Default);
        }
        if (PyObject* email = lone_exact_str(args, nargs, kwnames)) {
            return validate_str_to_python(email, kAllowSmtputf8Default);
        }
        ArgumentSlots<kTable> slots;
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        PyObject* email = slots[0];
        if (!check_text_argument(email, kTable.positional[0])) return nullptr;
        // check_deliverability is converted so that a wrong type is refused, then ignored: no
        // deliverability lookup exists.
        bool check_deliverability = false;
        bool allow_smtputf8 = kAllowSmtputf8Default;
        // Flags that cannot fail to convert have no error to raise after the text's.
        if (take_plain_optional_flag(slots[1], check_deliverability) &&
            take_plain_optional_flag(slots[2], allow_smtputf8)) {
            return validate_str_to_python(email, allow_smtputf8);
        }
        // The flags are converted once the text is: a lone surrogate's error comes first.
        if (!PyUnicode_IS_ASCII(email) && !check_encodable(email)) return nullptr;
        if (!convert_optional_flag_argument(slots[1], kTable.keyword_only[0],
                                            check_deliverability) ||
            !convert_optional_flag_argument(slots[2], kTable.keyword_only[1], allow_smtputf8)) {
            return nullptr;
        }
        return validate_str_to_python(email, allow_smtputf8);
    });
}

}  // namespace

PyMethodDef validate_email_method = {
    "validate_email",
    as_method_routine(validate_email),
    METH_FASTCALL | METH_KEYWORDS,
    "validate_email(email, *, check_deliverability=False, allow_smtputf8=True)\n--\n\n"
    "Validate an email address (convenience function)",
};

}  // namespace quillet::python
