"""is_valid_ultra: binding, conversion and the zero-copy verdicts seen from Python."""

import pytest
import quillet
from quillet import is_valid_ultra


class Text(str):
    pass


@pytest.mark.parametrize(
    ("args", "kwargs", "message"),
    [
        (("a@b.c", "x"), {}, "is_valid_ultra() takes 1 positional arguments but 2 were given"),
        ((), {}, "is_valid_ultra() missing 1 required positional argument: 'email'"),
        (
            ("a@b.c",),
            {"email": "a@b.c"},
            "is_valid_ultra() got multiple values for argument 'email'",
        ),
        (
            ("a@b.c",),
            {"allow_smtputf8": True},
            "is_valid_ultra() got an unexpected keyword argument 'allow_smtputf8'",
        ),
        ((), {"Email": "a@b.c"}, "is_valid_ultra() got an unexpected keyword argument 'Email'"),
        ((None,), {}, "argument 'email': 'NoneType' object cannot be converted to 'str'"),
        ((b"a@b.c",), {}, "argument 'email': 'bytes' object cannot be converted to 'str'"),
    ],
)
def test_binding_and_conversion_errors(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        is_valid_ultra(*args, **kwargs)
    assert type(raised.value) is TypeError
    assert str(raised.value) == message


def test_lone_surrogate_propagates_unicode_error_without_prefix():
    with pytest.raises(UnicodeEncodeError) as raised:
        is_valid_ultra("user\ud800@example.com")
    assert "argument" not in str(raised.value)


@pytest.mark.parametrize(
    ("email", "expected"),
    [
        ("user@example.com", True),
        (Text("user@example.com"), True),
        ("user@example", False),
        ("üser@example.com", False),
        ("\0@a.b", True),  # NUL is an ordinary byte, taken where any byte is
        ("a\0b@example.com", False),
        ("a" * 242 + "@example.com", True),  # 254 bytes
        ("a" * 243 + "@example.com", False),  # 255 bytes
        ("a" * 1_000_000 + "@example.com", False),
        ("", False),
    ],
)
def test_verdicts(email, expected):
    assert is_valid_ultra(email) is expected


def test_keyword_form_is_accepted():
    assert is_valid_ultra(email="user@example.com") is True


def test_conversion_error_keeps_no_unrelated_cause():
    with pytest.raises(TypeError) as raised:
        quillet.is_valid_ultra(3)
    assert raised.value.__cause__ is None
