"""The README's examples run as written, and what they say of the module is true."""

import re
from pathlib import Path

import pytest
import quillet

README = Path(__file__).resolve().parents[2] / "README.md"


def section(title):
    """The text under a heading of that title, up to the next heading of its level or above;
    a line of a fenced block that starts with "#" is code, not a heading."""
    lines = README.read_text(encoding="utf-8").splitlines(keepends=True)
    level, body, fenced = None, [], False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        heading = None if fenced else re.match(r"(#+) (.*)\n", line)
        if level is None:
            if heading and heading.group(2) == title:
                level = len(heading.group(1))
        elif heading and len(heading.group(1)) <= level:
            break
        else:
            body.append(line)
    assert level is not None, f"no section {title!r} in the README"
    return "".join(body)


def python_blocks(title):
    blocks = re.findall(r"^```python\n(.*?)^```", section(title), re.MULTILINE | re.DOTALL)
    assert blocks, f"no Python block under {title!r}"
    return blocks


def run_block(code):
    namespace = {"__name__": "readme_example"}
    exec(compile(code, str(README), "exec"), namespace)
    return namespace


@pytest.mark.parametrize("code", python_blocks("Data-frame columns"))
def test_each_data_frame_example_runs_alone(code):
    for library in ("pandas", "polars", "pyarrow"):
        pytest.importorskip(library)
    run_block(code)


@pytest.fixture(scope="module")
def signup():
    pytest.importorskip("pydantic")
    (code,) = python_blocks("Using quillet as a pydantic field validator")
    return run_block(code)["Signup"]


def test_the_pydantic_field_keeps_the_email_format_in_the_schema(signup):
    schema = signup.model_json_schema()
    assert schema["properties"]["email"] == {"type": "string", "format": "email", "title": "Email"}
    assert schema["required"] == ["email"]


@pytest.mark.parametrize(
    ("address", "reason"),
    [
        ("first..last@example.com", "The email address cannot have two periods in a row"),
        ("user@localhost", "The domain is not valid"),
        ("", "The email address is empty"),
    ],
)
def test_a_refused_address_is_an_email_error_with_its_reason(signup, address, reason):
    from pydantic import ValidationError

    with pytest.raises(ValidationError) as raised:
        signup(email=address)
    (problem,) = raised.value.errors()
    assert (problem["type"], problem["loc"], problem["ctx"]) == (
        "email",
        ("email",),
        {"reason": reason},
    )
    assert problem["msg"] == f"value is not a valid email address: {reason}"


def test_the_pydantic_field_holds_the_normalized_address(signup):
    assert signup(email=" user@Bücher.DE ").email == "user@xn--bcher-kva.de"


def message_rows():
    rows = re.findall(
        r"^\| ([^|]+) \| ([^|]+) \| ([^|]+) \|$", section("The messages"), re.MULTILINE
    )
    return [tuple(cell.strip() for cell in row) for row in rows if row[0].strip() != "kind"]


def test_the_table_lists_eleven_distinct_messages():
    messages = [message for _, message, _ in message_rows()]
    assert len(messages) == len(set(messages)) == 11


@pytest.mark.parametrize(
    ("message", "address"),
    [(message, address) for _, message, address in message_rows() if address != "—"],
)
def test_each_listed_address_gives_its_message(message, address):
    # The cell holds a Python expression in backticks, such as "x" * 65 + "@example.com".
    text = eval(address.strip("`"), {"__builtins__": {}})
    with pytest.raises(ValueError) as raised:
        quillet.validate_email(text)
    assert type(raised.value) is ValueError
    assert str(raised.value) == message


# What "Coming from another validator" says the module does.
@pytest.mark.parametrize(
    ("address", "normalized"),
    [
        ("user@Bücher.de", "user@xn--bcher-kva.de"),
        ("user@test.localhost", "user@test.localhost"),
        ("user@foo.invalid", "user@foo.invalid"),
        ("user@example.123", "user@example.123"),
        ("ü" * 32 + "@example.com", "ü" * 32 + "@example.com"),
    ],
)
def test_what_users_of_other_validators_meet_is_accepted(address, normalized):
    assert quillet.validate_email(address, check_deliverability=True).normalized == normalized


def test_a_local_part_of_65_bytes_is_too_long_whatever_its_characters():
    with pytest.raises(ValueError, match=re.escape("The local part (before '@') is too long")):
        quillet.validate_email("ü" * 33 + "@example.com")
