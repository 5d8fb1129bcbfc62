"""Fast e-mail address validation."""

from collections.abc import Sequence
from typing import Final, Protocol, final, overload

__all__ = [
    "ValidatedEmail",
    "EmailValidator",
    "validate_email",
    "is_valid",
    "is_valid_ultra",
    "batch_is_valid",
    "__version__",
]

__version__: Final[str]

# Flags are True or False; NumPy boolean scalars are accepted at run time too, but no other
# object (not even 0 or 1), so the stub asks for bool.
_Flag = bool

@final
class ValidatedEmail:
    """Validated email result"""

    @property
    def original(self) -> str: ...
    @property
    def local_part(self) -> str: ...
    @property
    def domain(self) -> str: ...
    @property
    def normalized(self) -> str: ...
    @property
    def ascii_domain(self) -> str: ...
    @property
    def smtputf8(self) -> bool: ...

@final
class EmailValidator:
    """Email validator with configurable options"""

    def __new__(
        cls,
        allow_smtputf8: _Flag = True,
        allow_quoted_local: _Flag = False,
        allow_domain_literal: _Flag = False,
        check_deliverability: _Flag = False,
    ) -> EmailValidator: ...
    def validate_email(self, email: str) -> ValidatedEmail: ...

def validate_email(
    email: str, *, check_deliverability: _Flag = False, allow_smtputf8: _Flag = True
) -> ValidatedEmail:
    """Validate an email address (convenience function)"""

def is_valid(email: str, *, allow_smtputf8: _Flag = True) -> bool:
    """Check if email is valid (returns bool, no exception)"""

def is_valid_ultra(email: str) -> bool:
    """Ultra-fast is_valid using zero-copy validation"""

# A column of strings handed over through the Arrow PyCapsule interface: a pyarrow Array or
# ChunkedArray, a pandas or polars Series, or anything else that exports one.
class _ArrowStreamExportable(Protocol):
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> object: ...

class _ArrowArrayExportable(Protocol):
    def __arrow_c_array__(
        self, requested_schema: object | None = None
    ) -> tuple[object, object]: ...

@overload
def batch_is_valid(emails: Sequence[str], *, allow_smtputf8: _Flag = True) -> list[bool]:
    """Batch validate multiple emails (for high throughput)"""

# A null of the column gives None at its place.
@overload
def batch_is_valid(
    emails: _ArrowStreamExportable | _ArrowArrayExportable, *, allow_smtputf8: _Flag = True
) -> list[bool | None]: ...
