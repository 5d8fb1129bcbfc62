// A broken internal invariant of the core. Rejections are values, never exceptions; this
// is thrown only when the code itself is wrong, and the module layer turns it into the
// module's internal-fault exception instead of letting the process crash.
#pragma once

#include <stdexcept>

namespace quillet {

class InternalFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace quillet
