// The parameters of an entry point and the texts of the binding errors. Plain C++, so the
// messages are tested without an interpreter.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quillet::python {

// The fixed parameters of one entry point. Positional parameters are positional-or-keyword,
// the first `required` of them required; keyword-only parameters are all optional.
struct ParameterTable {
    const char* function;     // "is_valid", "__new__"
    const char* owner_class;  // "EmailValidator" for class members, else nullptr
    std::span<const char* const> positional;
    std::size_t required;
    std::span<const char* const> keyword_only;

    constexpr std::size_t size() const noexcept { return positional.size() + keyword_only.size(); }
};

// "is_valid()" or "EmailValidator.__new__()".
inline std::string full_name(const ParameterTable& table) {
    std::string name;
    if (table.owner_class != nullptr) {
        name += table.owner_class;
        name += '.';
    }
    name += table.function;
    name += "()";
    return name;
}

// "takes 1 positional arguments" keeps the plural, as the callers' messages always have.
inline std::string too_many_positional_message(const ParameterTable& table, std::size_t given) {
    std::string text = full_name(table);
    if (table.required == table.positional.size()) {
        text += " takes " + std::to_string(table.positional.size());
    } else {
        text += " takes from " + std::to_string(table.required) + " to " +
                std::to_string(table.positional.size());
    }
    text += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") +
            " given";
    return text;
}

// The unexpected-keyword message as a PyUnicode_FromFormat format: its one "%U" takes the
// keyword object itself, so a name holding NUL or any other character appears whole and as
// written. Entry names are plain identifiers, so nothing else in it reads as a directive.
inline std::string unexpected_keyword_format(const ParameterTable& table) {
    return full_name(table) + " got an unexpected keyword argument '%U'";
}

inline std::string multiple_values_message(const ParameterTable& table,
                                           std::string_view parameter) {
    std::string text = full_name(table);
    text += " got multiple values for argument '";
    text += parameter;
    text += '\'';
    return text;
}

// Names quoted in apostrophes: 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
inline std::string missing_arguments_message(const ParameterTable& table,
                                             std::span<const char* const> missing) {
    std::string text = full_name(table) + " missing " + std::to_string(missing.size()) +
                       " required positional " + (missing.size() == 1 ? "argument" : "arguments") +
                       ": ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) {
            if (missing.size() == 2) {
                text += " and ";
            } else {
                text += i + 1 == missing.size() ? ", and " : ", ";
            }
        }
        text += '\'';
        text += missing[i];
        text += '\'';
    }
    return text;
}

}  // namespace quillet::python
