"""Typical uses of quillet, checked with `mypy --strict` against the installed stub."""

import quillet
from quillet import EmailValidator, ValidatedEmail


def normalized_or_none(address: str) -> str | None:
    try:
        result: ValidatedEmail = quillet.validate_email(address, allow_smtputf8=False)
    except ValueError:
        return None
    return result.normalized


def describe(result: ValidatedEmail) -> tuple[str, str, str, str, str, bool]:
    return (
        result.original,
        result.local_part,
        result.domain,
        result.normalized,
        result.ascii_domain,
        result.smtputf8,
    )


def screen(addresses: list[str]) -> list[str]:
    verdicts: list[bool] = quillet.batch_is_valid(addresses, allow_smtputf8=True)
    return [address for address, ok in zip(addresses, verdicts) if ok]


class Column:
    """Stands for any exporter of an Arrow column, such as a pandas or polars Series."""

    def __arrow_c_stream__(self, requested_schema: object | None = None) -> object:
        raise NotImplementedError


def screen_column(column: Column) -> list[bool | None]:
    return quillet.batch_is_valid(column, allow_smtputf8=False)


def quick(address: str) -> bool:
    return quillet.is_valid(address) and quillet.is_valid_ultra(email=address)


validator = EmailValidator(allow_smtputf8=True, check_deliverability=False)
version: str = quillet.__version__
print(normalized_or_none("user@example.com"), screen(["a@b.c"]), quick("a@b.c"))
print(describe(validator.validate_email("user@example.com")), version)
