"""Checks a list of e-mail addresses with every function of quillet.

Prints one row per address (the full validation's result or error, and the verdicts of the
three yes/no checks), then the throughput of each function over the whole list.

    python examples/check_list.py examples/data/sample_addresses.txt
"""

from __future__ import annotations

import ast
import sys
import time
from collections.abc import Callable
from pathlib import Path

import quillet


def read_addresses(path: Path) -> list[str]:
    """One address per line; '#' lines and blank lines are skipped. A line in double quotes
    is a Python string literal, for addresses made of whitespace or invisible characters."""
    addresses = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        if len(line) >= 2 and line[0] == line[-1] == '"':
            try:
                addresses.append(ast.literal_eval(line))
                continue
            except (SyntaxError, ValueError):
                pass
        addresses.append(line)
    return addresses


def shown(text: str, width: int) -> str:
    """ASCII-escaped, so invisible characters show and the columns stay aligned."""
    escaped = text.encode("unicode_escape").decode("ascii") if not text.isprintable() else text
    return escaped if len(escaped) <= width else escaped[: width - 1] + "…"


def full_validation(
    address: str, validate: Callable[[str], quillet.ValidatedEmail] = quillet.validate_email
) -> str:
    try:
        return "ok  " + validate(address).normalized
    except ValueError as error:
        return "ERR " + str(error)


def print_table(addresses: list[str]) -> None:
    batch = quillet.batch_is_valid(addresses)
    header = f"{'address':<42} {'is_valid':>8} {'ultra':>5}  validate_email"
    print(header)
    print("-" * len(header))
    for address, batch_verdict in zip(addresses, batch, strict=True):
        verdict = quillet.is_valid(address)
        assert verdict == batch_verdict, address
        print(
            f"{shown(address, 42):<42} {'yes' if verdict else 'no':>8} "
            f"{'yes' if quillet.is_valid_ultra(address) else 'no':>5}  "
            f"{shown(full_validation(address), 70)}"
        )
    accepted = sum(batch)
    refused = len(addresses) - accepted
    print(f"\n{len(addresses)} addresses: {accepted} pass is_valid, {refused} do not")


def per_second(run: Callable[[], object], count: int, minimum_seconds: float = 0.3) -> float:
    rounds = 0
    start = time.perf_counter()
    while True:
        run()
        rounds += 1
        elapsed = time.perf_counter() - start
        if elapsed >= minimum_seconds:
            return rounds * count / elapsed


def print_throughput(addresses: list[str]) -> None:
    def each(check: Callable[[str], object]) -> Callable[[], None]:
        def run() -> None:
            for address in addresses:
                check(address)

        return run

    validator = quillet.EmailValidator()
    runs = {
        "is_valid_ultra": each(quillet.is_valid_ultra),
        "is_valid": each(quillet.is_valid),
        "batch_is_valid": lambda: quillet.batch_is_valid(addresses),
        "validate_email": each(full_validation),
        "EmailValidator.validate_email": each(
            lambda address: full_validation(address, validator.validate_email)
        ),
    }
    print("\nthroughput over the list (addresses per second):")
    for name, run in runs.items():
        print(f"  {name:<30} {per_second(run, len(addresses)):>14,.0f}")


def main(argv: list[str]) -> int:
    default = Path(__file__).with_name("data") / "sample_addresses.txt"
    path = Path(argv[1]) if len(argv) > 1 else default
    addresses = read_addresses(path)
    print(f"quillet {quillet.__version__}: checking {len(addresses)} addresses from {path}\n")
    print_table(addresses)
    print_throughput(addresses)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
