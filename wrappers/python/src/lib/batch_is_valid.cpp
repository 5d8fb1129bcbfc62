// batch_is_valid(emails, *, allow_smtputf8=True): one verdict per element of a sequence or
// item of an Arrow column of strings.
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "lib/arrow_capsule.h"
#include "lib/batch_check.h"
#include "lib/binding.h"
#include "lib/conversions.h"
#include "lib/entry_points.h"
#include "lib/fault_barrier.h"
#include "lib/py_ref.h"
#include "lib/text_list.h"
#include "lib/verdict_list.h"

namespace quillet::python {
namespace {

constexpr const char* kPositional[] = {"emails"};
constexpr const char* kKeywordOnly[] = {"allow_smtputf8"};
constexpr ParameterTable kTable{"batch_is_valid", nullptr, kPositional, 1, kKeywordOnly};

// How many items ahead a string is fetched: far enough to hide a miss to memory behind the
// work on the items in between, which for a shuffled list of a million is most of the time.
constexpr std::size_t kPrefetchDistance = 16;

// Asks for the two cache lines that hold a typical address's str: the header and the
// characters stored right after it. A hint: it never faults, wherever the lines lie.
void prefetch_str(PyObject* object) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    __builtin_prefetch(reinterpret_cast<const void*>(address));
    __builtin_prefetch(reinterpret_cast<const void*>(address + 64));
}

// Checks each item of an exact list or tuple as soon as its text is taken, while the string
// is still in the cache: a second pass over a million scattered strings costs a cache miss
// each. The answers and the errors are those of converting everything first, because no
// Python code runs in between and the flag, a real bool, cannot fail.
PyObject* check_items_in_place(PyObject* sequence, bool allow_smtputf8) {
    VerdictList result(PySequence_Fast_GET_SIZE(sequence));
    if (!result) return nullptr;
    // Plain ASCII is read in place and judged with its block; other text is judged at once
    // from its code units, never encoded.
    const auto size = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(sequence));
    PyObject* const* items = PySequence_Fast_ITEMS(sequence);
    auto take_text = [items, size, allow_smtputf8](std::size_t i, std::string_view& text) {
        if (i + kPrefetchDistance < size) prefetch_str(items[i + kPrefetchDistance]);
        PyObject* item = items[i];
        if (!check_text_object(item)) return Item::failed;
        if (PyUnicode_IS_ASCII(item)) {
            text = ascii_characters(item);
            return Item::text;
        }
        const std::optional<bool> verdict = fast_is_valid_str(item, allow_smtputf8);
        if (!verdict) {
            raise_encode_error(item);
            return Item::failed;
        }
        return *verdict ? Item::valid : Item::invalid;
    };
    const bool converted = batch_check_each(result.verdicts(), allow_smtputf8, take_text);
    if (!converted) {
        prefix_conversion_error("emails");
        return nullptr;
    }
    return result.finish();
}

// The flag is converted before the column is exported, so a wrong flag leaves no Arrow
// structure behind; a sequence reports a wrong flag only after converting all its items.
PyObject* check_arrow_column(const ArrowExport& source, PyObject* flag) {
    bool allow_smtputf8 = true;
    if (!convert_optional_flag_argument(flag, "allow_smtputf8", allow_smtputf8)) return nullptr;
    return check_arrow_column(source, allow_smtputf8);
}

PyObject* check_copied_items(PyObject* emails, PyObject* flag) {
    std::vector<std::uint8_t> verdicts;
    {
        // The copies are released before the result list is built, so the two never
        // occupy memory together.
        TextList list;
        // As many copies and verdicts as the sequence gives items, which may be endless.
        const bool converted = allocating_as_claimed([&] {
            if (!convert_text_list(emails, list)) return false;
            verdicts.resize(list.texts.size());
            return true;
        });
        if (!converted) {
            prefix_conversion_error("emails");
            return nullptr;
        }
        bool allow_smtputf8 = true;
        if (!convert_optional_flag_argument(flag, "allow_smtputf8", allow_smtputf8)) {
            return nullptr;
        }
        const auto take_text = [&list, allow_smtputf8](std::size_t i, std::string_view& text) {
            return std::visit(
                [&text, allow_smtputf8](auto copied) {
                    if constexpr (std::is_same_v<decltype(copied), std::string_view>) {
                        text = copied;
                        return Item::text;
                    } else {
                        // A surrogate was refused when the item was copied: a verdict comes.
                        return fast_is_valid_code_units(copied, allow_smtputf8) == true
                                   ? Item::valid
                                   : Item::invalid;
                    }
                },
                list.texts[i]);
        };
        batch_check_each(verdicts, allow_smtputf8, take_text);
    }
    return to_python_list(verdicts);
}

PyObject* batch_is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        ArgumentSlots<kTable> slots;
        if (!bind_fastcall(kTable, args, nargs, kwnames, slots)) return nullptr;
        PyObject* emails = slots[0];
        PyObject* flag = slots[1];
        if ((PyList_CheckExact(emails) || PyTuple_CheckExact(emails)) &&
            (flag == nullptr || PyBool_Check(flag))) {
            return check_items_in_place(emails, flag != Py_False);
        }
        // str and bytes export no column; the sequence conversion refuses them.
        if (!PyUnicode_Check(emails) && !PyBytes_Check(emails)) {
            ArrowExport source;
            if (!find_arrow_export(emails, source)) return nullptr;
            if (source.method) return check_arrow_column(source, flag);
        }
        return check_copied_items(emails, flag);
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
