// Construction of records in the caller's storage, for the code that assembles them.
#pragma once

#include <new>
#include <string_view>

#include "domain/domain_form.h"
#include "validator/validated_address.h"

namespace quillet {

// Where full validation constructs the record of an accepted address: `get(context)` returns
// uninitialised room for one ValidatedAddress, or null when none can be had. It is called
// only once every rule has passed, and at most once.
struct RecordStorage {
    void* (*get)(void* context);
    void* context;
};

// The one writer of a record's buffer: full validation writes its record's texts straight
// into the buffer of a record it constructs in the caller's storage, so that the record is
// never copied or moved.
class RecordWriter {
public:
    // A record constructed in `storage` with room for texts of these sizes, whose buffer is
    // `buffer`, to be filled whole (original with its '@', normalized, then ascii_domain)
    // before any field is read; null when the storage gave no room.
    static ValidatedAddress* start(RecordStorage storage, const ValidatedAddress::Sizes& sizes,
                                   bool smtputf8, char*& buffer) {
        void* room = storage.get(storage.context);
        if (room == nullptr) return nullptr;
        auto* record = new (room) ValidatedAddress();
        buffer = record->make_room(sizes, smtputf8);
        return record;
    }

    // Writes what follows the original text in a record's buffer to `out`: the normalized
    // address (`normalized_local`, an '@' and the domain's normalized form), then the ASCII
    // domain. `domain` is the domain as written, which `form` was resolved from.
    static void write_normalized(char* out, std::string_view normalized_local,
                                 std::string_view domain, const DomainForm& form) noexcept;
};

}  // namespace quillet
