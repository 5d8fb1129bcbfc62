"""Fast e-mail address validation."""

from collections.abc import Sequence
from typing import Any, Final, final

__version__: Final[str]
__all__: list[str]

# Flags accept True, False and NumPy boolean scalars.
_Flag = bool | Any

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

def batch_is_valid(emails: Sequence[str], *, allow_smtputf8: _Flag = True) -> list[bool]:
    """Batch validate multiple emails (for high throughput)"""
