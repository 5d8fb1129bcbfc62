#include "lib/validated_email_type.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "internal_fault.h"
#include "lib/conversions.h"
#include "lib/fault_barrier.h"
#include "lib/py_ref.h"
#include "validator/validate_address.h"

namespace quillet::python {
namespace {

struct ValidatedEmailObject {
    PyObject_HEAD
    ValidatedAddress record;
};

ValidatedAddress& record_of(PyObject* self) {
    return reinterpret_cast<ValidatedEmailObject*>(self)->record;
}

PyObject* new_str(std::string_view text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// A field that validation leaves plain ASCII is copied into a new str as it is: decoding it
// would only find that out again, byte by byte.
PyObject* new_ascii_str(std::string_view text) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 0x7F);
    if (str != nullptr && !text.empty()) std::memcpy(PyUnicode_DATA(str), text.data(), text.size());
    return str;
}

// The memory of a few freed instances, kept for the next results: a caller that validates
// one address after another drops each result before it asks for the next, so the
// allocator's round trip per result becomes a push and a pop. Reached only under the
// interpreter lock, like every routine of the module.
class SpareInstances {
public:
    void* take() noexcept { return count_ > 0 ? memory_[--count_] : nullptr; }

    // Keeps `memory`, or returns it to the allocator when enough are kept already.
    void keep(void* memory) noexcept {
        if (count_ < kKept) {
            memory_[count_++] = memory;
        } else {
            PyObject_Free(memory);
        }
    }

    // Returns every kept block to the allocator of the interpreter that made it.
    void release() noexcept {
        while (count_ > 0) PyObject_Free(memory_[--count_]);
    }

private:
    static constexpr int kKept = 8;
    void* memory_[kKept];
    int count_ = 0;
};

SpareInstances spare_instances;

// The allocation slot. Instances come only from full validation, which constructs the whole
// record in place right away, so the memory is not zeroed first as
// PyType_GenericAlloc would: the record is most of the object and writing it twice is most
// of the cost of a result.
PyObject* allocate_unfilled(PyTypeObject* type, Py_ssize_t) {
    void* memory = spare_instances.take();
    if (memory == nullptr) memory = PyObject_Malloc(sizeof(ValidatedEmailObject));
    if (memory == nullptr) return PyErr_NoMemory();
    return PyObject_Init(static_cast<PyObject*>(memory), type);
}

// The freeing slot, the counterpart of allocate_unfilled.
void free_instance(void* self) { spare_instances.keep(self); }

// Instances come only from validate_email.
PyObject* refuse_construction(PyTypeObject* type, PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* {
        PyRef name(PyType_GetName(type));
        if (!name) return nullptr;
        PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name.get());
        return nullptr;
    });
}

void deallocate(PyObject* self) {
    guarded_dealloc([&] {
        PyTypeObject* type = Py_TYPE(self);
        record_of(self).~ValidatedAddress();
        type->tp_free(self);
        Py_DECREF(type);
    });
}

// The representation inserts the normalized address unescaped, as documented.
PyObject* representation(PyObject* self) {
    return guarded([&]() -> PyObject* {
        const std::string_view normalized = record_of(self).normalized();
        std::string text;
        text.reserve(normalized.size() + 19);
        text += "ValidatedEmail('";
        text += normalized;
        text += "')";
        return new_str(text);
    });
}

PyObject* string_form(PyObject* self) {
    return guarded([&] { return new_str(record_of(self).normalized()); });
}

enum class Field : std::uintptr_t {
    Original,
    LocalPart,
    Domain,
    Normalized,
    AsciiDomain,
    Smtputf8
};

// Every read of a text attribute makes a new str from the stored UTF-8 bytes. The ASCII
// domain is ASCII by construction, and the local part, with the normalized address built from
// it and the ASCII domain, is ASCII exactly when the address needs no SMTPUTF8.
PyObject* get_field(PyObject* self, void* closure) {
    return guarded([&]() -> PyObject* {
        const ValidatedAddress& record = record_of(self);
        const auto local_form = record.smtputf8() ? new_str : new_ascii_str;
        switch (static_cast<Field>(reinterpret_cast<std::uintptr_t>(closure))) {
            case Field::Original: return new_str(record.original());
            case Field::LocalPart: return local_form(record.local_part());
            case Field::Domain: return new_str(record.domain());
            case Field::Normalized: return local_form(record.normalized());
            case Field::AsciiDomain: return new_ascii_str(record.ascii_domain());
            case Field::Smtputf8: return to_python_bool(record.smtputf8());
        }
        throw InternalFault("ValidatedEmail attribute without a field");
    });
}

void* field_closure(Field field) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(field));
}

PyGetSetDef attributes[] = {
    {"original", get_field, nullptr, nullptr, field_closure(Field::Original)},
    {"local_part", get_field, nullptr, nullptr, field_closure(Field::LocalPart)},
    {"domain", get_field, nullptr, nullptr, field_closure(Field::Domain)},
    {"normalized", get_field, nullptr, nullptr, field_closure(Field::Normalized)},
    {"ascii_domain", get_field, nullptr, nullptr, field_closure(Field::AsciiDomain)},
    {"smtputf8", get_field, nullptr, nullptr, field_closure(Field::Smtputf8)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_doc, const_cast<char*>("Validated email result")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
    {Py_tp_alloc, reinterpret_cast<void*>(allocate_unfilled)},
    {Py_tp_free, reinterpret_cast<void*>(free_instance)},
    {Py_tp_dealloc, reinterpret_cast<void*>(deallocate)},
    {Py_tp_repr, reinterpret_cast<void*>(representation)},
    {Py_tp_str, reinterpret_cast<void*>(string_form)},
    {Py_tp_getset, attributes},
    {0, nullptr},
};

PyObject* type_object = nullptr;

PyType_Spec type_spec = {
    "builtins.ValidatedEmail",
    static_cast<int>(sizeof(ValidatedEmailObject)),
    0,
    Py_TPFLAGS_DEFAULT,
    slots,
};

}  // namespace

PyObject* validated_email_type() {
    if (type_object == nullptr) type_object = PyType_FromSpec(&type_spec);
    return type_object;
}

void release_validated_email_type() {
    Py_CLEAR(type_object);
    spare_instances.release();
}

namespace {

// The record storage of full validation: allocates the instance once the address has passed
// every rule, keeps it in `*context`, and hands out the room for its record.
void* allocate_for_record(void* context) {
    PyObject* created = validated_email_type();
    if (created == nullptr) {
        PyErr_PrintEx(0);
        throw InternalFault("failed to create type object for ValidatedEmail");
    }
    auto* type = reinterpret_cast<PyTypeObject*>(created);
    allocfunc allocate = type->tp_alloc != nullptr ? type->tp_alloc : PyType_GenericAlloc;
    PyObject* self = allocate(type, 0);
    *static_cast<PyObject**>(context) = self;
    return self == nullptr ? nullptr : &reinterpret_cast<ValidatedEmailObject*>(self)->record;
}

}  // namespace

void to_value_error(ValidationErrorKind kind) {
    const std::string_view text = message(kind);
    PyRef value(new_str(text));
    if (value) PyErr_SetObject(PyExc_ValueError, value.get());
}

namespace {

// The instance that `outcome`'s record was made in, `self`, or null with the error set.
PyObject* to_python(const Outcome<ValidatedAddress*>& outcome, PyObject* self) {
    if (const auto* kind = std::get_if<ValidationErrorKind>(&outcome)) {
        to_value_error(*kind);
        return nullptr;
    }
    return self;  // null, with the interpreter's error set, when allocation failed
}

}  // namespace

PyObject* validate_to_python(std::string_view text, bool allow_smtputf8) {
    PyObject* self = nullptr;
    const Outcome<ValidatedAddress*> outcome =
        validate_address(text, allow_smtputf8, {allocate_for_record, &self});
    return to_python(outcome, self);
}

PyObject* validate_str_to_python(PyObject* str, bool allow_smtputf8) {
    if (PyUnicode_IS_ASCII(str)) return validate_to_python(ascii_characters(str), allow_smtputf8);
    const unicode::CodeUnitText units =
        visit_code_units(str, [](const auto* code_units, std::size_t length) {
            return unicode::CodeUnitText(std::span(code_units, length));
        });
    PyObject* self = nullptr;
    const std::optional<Outcome<ValidatedAddress*>> outcome =
        validate_address(units, allow_smtputf8, {allocate_for_record, &self});
    if (!outcome) {  // a lone surrogate: the str has no UTF-8 form
        raise_encode_error(str);
        return nullptr;
    }
    return to_python(*outcome, self);
}

}  // namespace quillet::python
