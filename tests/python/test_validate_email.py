"""validate_email, EmailValidator and ValidatedEmail as Python sees them."""

import pytest
import quillet
from hypothesis import given, settings
from hypothesis import strategies as st
from quillet import EmailValidator, ValidatedEmail, validate_email

INVALID_CHARACTER = "Invalid character in the email address"

MEGABYTE = 1_000_000


def test_result_attributes_of_an_internationalized_address():
    result = validate_email(" user@Bücher.DE ")
    assert type(result) is ValidatedEmail
    assert result.original == "user@Bücher.DE"
    assert result.local_part == "user"
    assert result.domain == "Bücher.DE"
    assert result.ascii_domain == "xn--bcher-kva.de"
    assert result.normalized == "user@xn--bcher-kva.de"
    assert result.smtputf8 is False


def test_non_ascii_local_part_is_normalized_and_needs_smtputf8():
    result = validate_email("Jo\u0301se@example.com")  # "o" + combining acute accent
    assert result.local_part == "Jo\u0301se"
    assert result.normalized == "J\u00f3se@example.com"
    assert result.smtputf8 is True


@pytest.mark.parametrize(
    ("address", "message"),
    [
        ("   ", "The email address is empty"),
        ("@example.com", "The email address is empty"),
        ("user.example.com", "The email address is missing an '@' sign"),
        ("a@b@example.com", "The email address has too many '@' signs"),
        (".user@example.com", "The email address cannot start with a period"),
        ("user.@example.com", "The email address cannot end with a period"),
        ("us..er@-bad", "The email address cannot have two periods in a row"),
        ("a" * 65 + "@example.com", "The local part (before '@') is too long"),
        # 63 bytes as written, 126 once NFC has split each U+0958 in two.
        ("\u0958" * 21 + "@example.com", "The local part (before '@') is too long"),
        ("user@" + "a" * 250 + ".com", "The domain is too long"),
        ("user@example", "The domain is not valid"),
        ('"user"@example.com', INVALID_CHARACTER),
    ],
)
def test_rejections_raise_exactly_value_error_with_the_bare_message(address, message):
    with pytest.raises(ValueError) as raised:
        validate_email(address)
    assert type(raised.value) is ValueError
    assert str(raised.value) == message
    assert raised.value.args == (message,)


@pytest.mark.parametrize(
    ("args", "kwargs", "error", "message"),
    [
        (
            ("a@b.c", True),
            {},
            TypeError,
            "validate_email() takes 1 positional arguments but 2 were given",
        ),
        ((), {}, TypeError, "validate_email() missing 1 required positional argument: 'email'"),
        (
            ("a@b.c",),
            {"email": "a@b.c"},
            TypeError,
            "validate_email() got multiple values for argument 'email'",
        ),
        (
            ("a@b.c",),
            {"strict": True},
            TypeError,
            "validate_email() got an unexpected keyword argument 'strict'",
        ),
        # A keyword that binds, then one that does not: the message is about the second.
        (
            ("a@b.c",),
            {"allow_smtputf8": True, "strict": True},
            TypeError,
            "validate_email() got an unexpected keyword argument 'strict'",
        ),
        (
            ("a@b.c",),
            {"allow_smtputf8": True, "email": "a@b.c"},
            TypeError,
            "validate_email() got multiple values for argument 'email'",
        ),
        (
            (),
            {"allow_smtputf8": True, "check_deliverability": False},
            TypeError,
            "validate_email() missing 1 required positional argument: 'email'",
        ),
        (
            ("a@b.c",),
            {"Allow_smtputf8": True},
            TypeError,
            "validate_email() got an unexpected keyword argument 'Allow_smtputf8'",
        ),
        (
            (None,),
            {},
            TypeError,
            "argument 'email': 'NoneType' object cannot be converted to 'str'",
        ),
        (
            ("a@b.c",),
            {"check_deliverability": 1},
            TypeError,
            "argument 'check_deliverability': 'int' object cannot be converted to 'bool'",
        ),
        (
            ("a@b.c",),
            {"allow_smtputf8": None},
            TypeError,
            "argument 'allow_smtputf8': 'NoneType' object cannot be converted to 'bool'",
        ),
    ],
)
def test_module_function_binding(args, kwargs, error, message):
    with pytest.raises(error) as raised:
        validate_email(*args, **kwargs)
    assert str(raised.value) == message


def test_conversion_order_is_email_then_check_deliverability_then_allow_smtputf8():
    with pytest.raises(TypeError, match="^argument 'email'"):
        validate_email(1, check_deliverability=1, allow_smtputf8=1)
    with pytest.raises(TypeError, match="^argument 'check_deliverability'"):
        validate_email("a@b.c", allow_smtputf8=1, check_deliverability=1)


@pytest.mark.parametrize(
    "address",
    [
        "jörg@bücher.de",  # Latin-1 string
        "用户@例子.广告",  # two-byte string
        "\U0001d49cser@example.com",  # four-byte string
        " Jörg@Example.COM\u3000",  # trimmed by characters that take two and three bytes
        "\U0001d49c" * 16 + "@example.com",  # the largest local part: 64 bytes
    ],
)
def test_non_ascii_strings_arrive_whole(address):
    # The fields are the address's own characters, whatever the width of the string.
    result = validate_email(address)
    assert result.original == address.strip()
    assert result.local_part + "@" + result.domain == address.strip()


def padded(address: str, pad: str, length: int) -> str:
    """`address` between runs of the whitespace `pad`, `length` characters in all."""
    before = (length - len(address)) // 2
    return pad * before + address + pad * (length - len(address) - before)


@pytest.mark.parametrize(
    ("address", "pad", "length"),
    [
        # A text is written in one pass when its characters at their widest fit the scratch
        # (1,016 bytes), and measured first beyond: each width on both sides of that bound.
        ("jörg@bücher.de", "\u00a0", 508),  # one-byte characters: two bytes each at most
        ("jörg@bücher.de", "\u00a0", 509),
        ("用户@例子.广告", "\u3000", 338),  # two-byte characters: three bytes each
        ("用户@例子.广告", "\u3000", 339),
        ("\U0001d49cser@example.com", " ", 254),  # four-byte characters: four bytes each
        ("\U0001d49cser@example.com", " ", 255),
        ("\U0001d49cser@example.com", "\u3000", MEGABYTE),
    ],
)
def test_trimmed_texts_of_every_width_arrive_whole(address, pad, length):
    text = padded(address, pad, length)
    assert validate_email(text).original == address
    assert EmailValidator().validate_email(text).normalized == validate_email(address).normalized
    assert validate_email(address, allow_smtputf8=True, check_deliverability=False).original == (
        address.strip()
    )


def test_check_deliverability_changes_nothing():
    plain = validate_email("user@example.com")
    checked = validate_email("user@example.com", check_deliverability=True)
    assert (plain.normalized, plain.ascii_domain) == (checked.normalized, checked.ascii_domain)


def test_keyword_email_and_signatures():
    assert validate_email(email="user@example.com").normalized == "user@example.com"
    assert (
        validate_email.__text_signature__
        == "(email, *, check_deliverability=False, allow_smtputf8=True)"
    )
    assert validate_email.__doc__ == "Validate an email address (convenience function)"
    assert EmailValidator.__text_signature__ == (
        "(allow_smtputf8=True, allow_quoted_local=False, allow_domain_literal=False, check_deliverability=False)"
    )
    assert EmailValidator.__doc__ == "Email validator with configurable options"
    assert EmailValidator.validate_email.__text_signature__ == "($self, email)"
    assert ValidatedEmail.__doc__ == "Validated email result"


def test_classes_are_final_builtins_without_dict_or_weakref():
    import weakref

    for cls in (ValidatedEmail, EmailValidator):
        assert cls.__module__ == "builtins"
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    result = validate_email("user@example.com")
    validator = EmailValidator()
    for instance in (result, validator):
        with pytest.raises(AttributeError):
            instance.extra = 1
        with pytest.raises(TypeError):
            weakref.ref(instance)


@pytest.mark.parametrize(
    ("args", "kwargs"), [((), {}), (("user@example.com",), {}), ((), {"x": 1})]
)
def test_validated_email_cannot_be_constructed(args, kwargs):
    with pytest.raises(TypeError, match="^No constructor defined for ValidatedEmail$"):
        ValidatedEmail(*args, **kwargs)


def test_result_is_read_only_and_renders_its_normalized_form():
    result = validate_email("O'Neil@Example.COM")
    assert str(result) == result.normalized == "O'Neil@example.com"
    assert repr(result) == "ValidatedEmail('O'Neil@example.com')"  # inserted unescaped
    for name in ("original", "local_part", "domain", "normalized", "ascii_domain", "smtputf8"):
        with pytest.raises(AttributeError):
            setattr(result, name, "x")
        with pytest.raises(AttributeError):
            delattr(result, name)
    again = validate_email("O'Neil@Example.COM")
    assert again is not result and again != result
    assert result.original is not result.original  # a new str at every read


def test_results_made_in_the_memory_of_dropped_ones_hold_their_own_texts():
    # More results alive at once than freed ones are kept for reuse, then all dropped, then
    # made again from other addresses, short (texts in the object) and long (on the heap).
    def address(i, round_):
        local = f"user{i}x{round_}" + ("y" * 50 if i % 3 == 0 else "")
        return f"{local}@Host{i}.Example.org"

    for round_ in range(3):
        results = [validate_email(address(i, round_)) for i in range(40)]
        for i, result in enumerate(results):
            local = address(i, round_).split("@")[0]
            assert result.original == address(i, round_)
            assert result.normalized == f"{local}@host{i}.example.org"
            assert result.ascii_domain == f"host{i}.example.org"
        del results


@pytest.mark.parametrize(
    ("args", "kwargs", "message"),
    [
        (
            (True,) * 5,
            {},
            "EmailValidator.__new__() takes from 0 to 4 positional arguments but 5 were given",
        ),
        (
            (),
            {"strict": True},
            "EmailValidator.__new__() got an unexpected keyword argument 'strict'",
        ),
        (
            (True,),
            {"allow_smtputf8": True},
            "EmailValidator.__new__() got multiple values for argument 'allow_smtputf8'",
        ),
        ((1,), {}, "argument 'allow_smtputf8': 'int' object cannot be converted to 'bool'"),
        (
            (),
            {"check_deliverability": "yes"},
            "argument 'check_deliverability': 'str' object cannot be converted to 'bool'",
        ),
    ],
)
def test_constructor_binding(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        EmailValidator(*args, **kwargs)
    assert str(raised.value) == message


def test_method_binding():
    validator = EmailValidator()
    with pytest.raises(
        TypeError,
        match=r"^EmailValidator\.validate_email\(\) missing 1 required positional argument: 'email'$",
    ):
        validator.validate_email()
    assert validator.validate_email(email="user@example.com").normalized == "user@example.com"


def test_options_are_stored_but_not_exposed():
    validator = EmailValidator(False, True, True, True)
    for name in (
        "allow_smtputf8",
        "allow_quoted_local",
        "allow_domain_literal",
        "check_deliverability",
    ):
        with pytest.raises(AttributeError):
            getattr(validator, name)


def test_allow_smtputf8_is_the_only_option_that_matters():
    address = "jörg@example.com"
    assert EmailValidator().validate_email(address).smtputf8 is True
    with pytest.raises(ValueError, match=f"^{INVALID_CHARACTER}$"):
        EmailValidator(False).validate_email(address)
    for validator in (
        EmailValidator(allow_quoted_local=True),
        EmailValidator(check_deliverability=True),
    ):
        with pytest.raises(ValueError, match=f"^{INVALID_CHARACTER}$"):
            validator.validate_email('"quoted"@example.com')
        assert validator.validate_email("user@[192.0.2.1]").ascii_domain == "[192.0.2.1]"


def outcome(validate, address):
    try:
        result = validate(address)
    except ValueError as error:
        return ("error", str(error))
    return tuple(
        getattr(result, name)
        for name in ("original", "local_part", "domain", "normalized", "ascii_domain", "smtputf8")
    )


@given(
    address=st.one_of(
        st.text(),
        st.from_regex(
            r"[a-zA-Z0-9.!#'_ö\u0301 ]{0,12}@[a-zA-Z0-9.\-üß\u3002]{0,16}", fullmatch=True
        ),
    ).filter(lambda s: not any(0xD800 <= ord(c) <= 0xDFFF for c in s)),
    allow=st.booleans(),
)
def test_module_function_and_method_agree(address, allow):
    assert outcome(lambda a: validate_email(a, allow_smtputf8=allow), address) == outcome(
        EmailValidator(allow).validate_email, address
    )


# Plain-ASCII addresses: most near a typical address, the rest with a rule broken here and
# there. A space in front is trimmed away, so both forms must give the same result; the
# spaced form never takes the shortcut for typical addresses, so each answer is reached by
# both routes.
NEAR_TYPICAL = (
    r"[a-zA-Z0-9_+\-]{1,40}(\.[a-zA-Z0-9]{1,30})?"
    r"@([a-zA-Z0-9\-]{1,6}\.){1,3}[a-zA-Z0-9\-]{1,6}"
)
ROUGH_ASCII = r"[a-zA-Z0-9._+\-'(]{0,70}@([a-zA-Z0-9\-_@]{0,6}\.){0,4}[a-zA-Z0-9\-]{0,6}"


@settings(max_examples=300)
@given(
    address=st.one_of(
        st.from_regex(NEAR_TYPICAL, fullmatch=True), st.from_regex(ROUGH_ASCII, fullmatch=True)
    ),
    allow=st.booleans(),
)
def test_surrounding_space_changes_no_ascii_outcome(address, allow):
    def validate(a):
        return validate_email(a, allow_smtputf8=allow)

    assert outcome(validate, " " + address) == outcome(validate, address)


# Addresses beyond ASCII, in every storage width, near valid and broken here and there. An
# address with a space in front is never read straight from its characters but encoded
# first and judged by the general rules, so each answer is reached both ways.
INTERNATIONAL = (
    r"[a-zA-Z0-9.öß中\u0301\u200b\U0001d49c]{1,10}"
    r"@([a-zA-Z0-9\-üß中İ\u3002]{1,8}\.){1,3}[a-zA-Zü中\-]{1,6}"
)


@settings(max_examples=300)
@given(address=st.from_regex(INTERNATIONAL, fullmatch=True), allow=st.booleans())
def test_surrounding_space_changes_no_international_outcome(address, allow):
    def validate(a):
        return validate_email(a, allow_smtputf8=allow)

    assert outcome(validate, " " + address) == outcome(validate, address)


def test_numpy_booleans_are_flags():
    numpy = pytest.importorskip("numpy")
    assert validate_email("jörg@example.com", allow_smtputf8=numpy.bool_(True)).smtputf8 is True
    with pytest.raises(ValueError):
        validate_email("jörg@example.com", allow_smtputf8=numpy.bool_(False))
    assert quillet.EmailValidator(numpy.bool_(False)) is not None
