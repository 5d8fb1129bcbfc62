"""The module object: attributes, function objects, identity across imports."""

import shutil
import subprocess
import sys
import textwrap

import pytest
import quillet

EXPECTED_ALL = [
    "ValidatedEmail",
    "EmailValidator",
    "validate_email",
    "is_valid",
    "is_valid_ultra",
    "batch_is_valid",
    "__version__",
]


def test_version_and_docstring():
    assert quillet.__version__ == "0.2.0"
    assert quillet.__doc__ == "tarnel module"


def test_all_lists_the_attributes_in_order_of_addition():
    assert quillet.__all__ == EXPECTED_ALL
    for name in quillet.__all__:
        assert hasattr(quillet, name)


@pytest.mark.parametrize(
    ("function", "signature", "doc"),
    [
        (
            quillet.validate_email,
            "(email, *, check_deliverability=False, allow_smtputf8=True)",
            "Validate an email address (convenience function)",
        ),
        (
            quillet.is_valid,
            "(email, *, allow_smtputf8=True)",
            "Check if email is valid (returns bool, no exception)",
        ),
        (quillet.is_valid_ultra, "(email)", "Ultra-fast is_valid using zero-copy validation"),
        (
            quillet.batch_is_valid,
            "(emails, *, allow_smtputf8=True)",
            "Batch validate multiple emails (for high throughput)",
        ),
    ],
)
def test_function_objects(function, signature, doc):
    assert function.__module__ == "quillet"
    assert function.__self__ is quillet
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc


def test_reimport_after_removal_gives_the_same_object():
    original = quillet
    del sys.modules["quillet"]
    try:
        import quillet as again

        assert again is original
    finally:
        sys.modules["quillet"] = original


def run_python(code: str) -> subprocess.CompletedProcess:
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=60,
    )


def test_second_interpreter_gets_import_error():
    # A sub-interpreter with the legacy configuration admits single-phase modules, so the
    # refusal comes from the module's own interpreter check. _testcapi ships with CPython's
    # own builds but not with every distribution's.
    pytest.importorskip("_testcapi")
    result = run_python(
        """
        import _testcapi
        import quillet
        code = '''
        try:
            import quillet
        except ImportError as error:
            print("refused:", error)
        else:
            print("imported")
        '''
        _testcapi.run_in_subinterp(code)
        print("main still works:", quillet.is_valid_ultra("a@b.c"))
        """
    )
    assert result.returncode == 0, result.stderr
    assert "refused:" in result.stdout
    assert "sub-interpreters" in result.stdout
    assert "main still works: True" in result.stdout


@pytest.mark.skipif(shutil.which("nm") is None, reason="binutils nm not installed")
def test_only_the_init_function_is_exported():
    output = subprocess.run(
        ["nm", "-D", "--defined-only", quillet.__file__], capture_output=True, text=True, check=True
    ).stdout
    exported = [line.split()[-1] for line in output.splitlines() if line.strip()]
    assert exported == ["PyInit_quillet"]
