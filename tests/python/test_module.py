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


def isolated_interpreters_module():
    # Named _xxsubinterpreters on 3.12 and _interpreters from 3.13 on; private either way.
    for name in ("_interpreters", "_xxsubinterpreters"):
        try:
            return __import__(name).__name__
        except ImportError:
            pass
    pytest.skip("no module for isolated sub-interpreters")


def test_a_refused_sub_interpreter_import_leaves_the_main_interpreter_free():
    # An isolated sub-interpreter admits no single-phase module: the interpreter refuses the
    # module after its init function ran there, and destroys it. (From 3.13 on, the module is
    # made in the main interpreter first.) Either way the main interpreter imports it after.
    result = run_python(
        f"""
        import {isolated_interpreters_module()} as interpreters
        interpreter = interpreters.create()
        interpreters.run_string(interpreter, "\\n".join([
            "try:",
            "    import quillet",
            "except ImportError as error:",
            "    print('sub refused:', error, flush=True)",
        ]))
        interpreters.destroy(interpreter)
        import quillet
        print("main:", quillet.is_valid_ultra("a@b.c"), quillet.validate_email("a@b.co"))
        print("types:", type(quillet.validate_email("a@b.co")) is quillet.ValidatedEmail)
        """
    )
    assert result.returncode == 0, result.stderr
    assert "sub refused: module quillet does not support loading in subinterpreters" in (
        result.stdout
    )
    assert "main: True a@b.co" in result.stdout
    assert "types: True" in result.stdout


def test_a_refused_sub_interpreter_import_leaves_the_main_interpreter_free_while_it_lives():
    # The refused import must claim nothing: on 3.12 its module would otherwise live on in a
    # reference cycle, holding the process's interpreter record, until the sub-interpreter
    # happened to collect.
    result = run_python(
        f"""
        import {isolated_interpreters_module()} as interpreters
        interpreter = interpreters.create()
        refused = "\\n".join([
            "try:",
            "    import quillet",
            "except ImportError as error:",
            "    print('sub refused:', error, flush=True)",
        ])
        interpreters.run_string(interpreter, refused)
        import quillet
        # Each interpreter buffers its own sys.stdout: flushed, the lines keep their order.
        print("main:", quillet.is_valid_ultra("a@b.c"), quillet.validate_email("a@b.co"),
              flush=True)
        interpreters.run_string(interpreter, refused)
        interpreters.destroy(interpreter)
        print("main after:", repr(quillet.EmailValidator().validate_email("x@y.co")))
        """
    )
    assert result.returncode == 0, result.stderr
    refusal = "sub refused: module quillet does not support loading in subinterpreters\n"
    assert result.stdout == (
        refusal + "main: True a@b.co\n" + refusal + "main after: ValidatedEmail('x@y.co')\n"
    )


def test_an_ended_interpreter_no_longer_holds_the_module():
    # A legacy sub-interpreter may import the module first (on 3.13 the main interpreter
    # makes it first anyway); once the sub-interpreter ends, its record goes with its module
    # object and the main interpreter imports the module afresh.
    pytest.importorskip("_testcapi")
    result = run_python(
        """
        import _testcapi
        _testcapi.run_in_subinterp("import quillet; quillet.validate_email('a@b.co')")
        import quillet
        print("main:", quillet.is_valid_ultra("a@b.c"))
        print(repr(quillet.EmailValidator().validate_email("x@y.co")))
        """
    )
    assert result.returncode == 0, result.stderr
    assert "main: True\nValidatedEmail('x@y.co')" in result.stdout


@pytest.mark.skipif(shutil.which("nm") is None, reason="binutils nm not installed")
def test_only_the_init_function_is_exported():
    output = subprocess.run(
        ["nm", "-D", "--defined-only", quillet.__file__], capture_output=True, text=True, check=True
    ).stdout
    exported = [line.split()[-1] for line in output.splitlines() if line.strip()]
    assert exported == ["PyInit_quillet"]
