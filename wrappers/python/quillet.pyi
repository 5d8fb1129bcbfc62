"""Fast e-mail address validation."""

from typing import Final

__version__: Final[str]
__all__: list[str]

def is_valid_ultra(email: str) -> bool:
    """Ultra-fast is_valid using zero-copy validation"""
