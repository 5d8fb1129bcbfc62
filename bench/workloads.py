"""Address workloads for the benchmark, made from a fixed seed so every run and every
machine measures the same texts.

Each generator takes a ``random.Random`` and a count and returns a list of distinct ``str``
objects (distinct objects matter: a list of one string repeated would keep a single UTF-8
buffer in cache and hide the cost of walking real data).
"""

from __future__ import annotations

import random
import string

SEED = 20240917

FIRST_NAMES = [
    "james",
    "mary",
    "john",
    "patricia",
    "robert",
    "jennifer",
    "michael",
    "linda",
    "david",
    "elizabeth",
    "william",
    "barbara",
    "richard",
    "susan",
    "joseph",
    "jessica",
    "thomas",
    "sarah",
    "chris",
    "karen",
    "daniel",
    "lisa",
    "matthew",
    "nancy",
    "anthony",
    "betty",
    "mark",
    "sandra",
    "paul",
    "ashley",
    "steven",
    "emily",
    "andrew",
    "donna",
    "kevin",
    "michelle",
    "brian",
    "carol",
    "george",
    "amanda",
    "ed",
    "al",
    "jo",
    "li",
    "kim",
    "ana",
]
LAST_NAMES = [
    "smith",
    "johnson",
    "williams",
    "brown",
    "jones",
    "garcia",
    "miller",
    "davis",
    "wilson",
    "moore",
    "taylor",
    "anderson",
    "thomas",
    "jackson",
    "white",
    "harris",
    "martin",
    "lee",
    "thompson",
    "clark",
    "lewis",
    "walker",
    "young",
    "allen",
    "king",
    "wright",
    "scott",
    "nguyen",
    "hill",
    "green",
    "adams",
    "baker",
    "nelson",
    "carter",
    "mitchell",
    "roberts",
]
WORDS = [
    "info",
    "sales",
    "support",
    "admin",
    "billing",
    "team",
    "hello",
    "contact",
    "news",
    "office",
    "jobs",
    "press",
    "help",
    "orders",
    "dev",
    "ops",
    "noreply",
    "marketing",
]
DOMAINS = [
    "gmail.com",
    "yahoo.com",
    "outlook.com",
    "hotmail.com",
    "aol.com",
    "icloud.com",
    "proton.me",
    "gmx.de",
    "web.de",
    "mail.ru",
    "yandex.ru",
    "orange.fr",
    "libero.it",
    "acme.io",
    "corp.net",
    "uni-bonn.de",
    "mit.edu",
    "ox.ac.uk",
    "yahoo.co.uk",
    "bt.com",
    "shop.co",
    "startup.ai",
    "bank.ch",
    "city.gov",
    "news.org",
    "mail.company.com",
    "eu.example-corp.com",
    "dept.school.edu",
    "cs.univ.fr",
    "post.nl",
]
TLDS = ["com", "net", "org", "de", "fr", "io", "co.uk", "com.au", "info", "dev", "app"]

LOCAL_SPECIALS = "+-_"

# Non-ASCII material in several scripts: (local-part words, domain labels, top-level labels).
SCRIPTS = {
    "latin": (
        [
            "jörg",
            "müller",
            "françois",
            "josé",
            "zoë",
            "søren",
            "łukasz",
            "renée",
            "çağla",
            "ñandú",
            "håkon",
            "dvořák",
        ],
        ["bücher", "müller", "straße", "café", "españa", "øresund", "żółw", "örebro"],
        ["de", "com", "es", "fr", "eu"],
    ),
    "cyrillic": (
        ["иван", "пётр", "мария", "почта", "сергей", "ольга", "админ"],
        ["пример", "почта", "москва", "магазин", "сайт"],
        ["рф", "com", "бел", "укр"],
    ),
    "greek": (
        ["γιώργος", "ελένη", "νίκος", "μαρία", "δοκιμή"],
        ["παράδειγμα", "ταχυδρομείο", "εταιρεία"],
        ["ελ", "gr", "com"],
    ),
    "cjk": (
        ["用户", "测试", "王伟", "山田", "たろう", "メール", "김철수"],
        ["例子", "公司", "テスト", "例え", "한국", "网络"],
        ["中国", "公司", "jp", "com", "한국", "cn"],
    ),
    "devanagari": (
        ["राम", "सीता", "उपयोगकर्ता", "डाक"],
        ["उदाहरण", "भारत", "डाकघर"],
        ["भारत", "in", "com"],
    ),
    "arabic": (
        ["محمد", "فاطمة", "بريد"],
        ["مثال", "شبكة", "موقع"],
        ["شبكة", "com", "مصر"],
    ),
    "thai": (
        ["สมชาย", "ผู้ใช้"],
        ["ตัวอย่าง", "ไทย"],
        ["ไทย", "com"],
    ),
}


def _local_part(rng: random.Random) -> str:
    first, last = rng.choice(FIRST_NAMES), rng.choice(LAST_NAMES)
    form = rng.randrange(8)
    if form == 0:
        return f"{first}.{last}"
    if form == 1:
        return f"{first}{rng.randrange(1, 100)}"
    if form == 2:
        return f"{first[0]}{last}"
    if form == 3:
        return f"{first}_{last}{rng.randrange(10)}"
    if form == 4:
        return f"{first}+{rng.choice(WORDS)}"
    if form == 5:
        return rng.choice(WORDS)
    if form == 6:
        return f"{first}-{last}"
    return f"{first}.{last[0]}"


def typical(rng: random.Random, count: int) -> list[str]:
    """Valid ASCII addresses of 15 to 40 bytes, shaped like real mailbox names."""
    out = []
    while len(out) < count:
        address = f"{_local_part(rng)}@{rng.choice(DOMAINS)}"
        if 15 <= len(address) <= 40:
            out.append(address)
    return out


def _label(rng: random.Random, low: int, high: int) -> str:
    letters = string.ascii_lowercase + string.digits
    size = rng.randint(low, high)
    inner = "".join(rng.choice(letters + "-") for _ in range(max(0, size - 2)))
    return (
        rng.choice(string.ascii_lowercase) + inner + rng.choice(letters)
        if size > 1
        else rng.choice(string.ascii_lowercase)
    )


def long_ascii(rng: random.Random, count: int) -> list[str]:
    """Valid ASCII addresses of 64 to 160 bytes: long local parts, deep subdomains."""
    out = []
    while len(out) < count:
        words = [rng.choice(FIRST_NAMES + LAST_NAMES + WORDS) for _ in range(rng.randint(3, 7))]
        local = rng.choice(".-_+").join(words)[:64].strip(".")
        labels = [_label(rng, 3, 18) for _ in range(rng.randint(2, 5))]
        address = f"{local}@{'.'.join(labels)}.{rng.choice(TLDS)}"
        # Hyphens in the third and fourth places mark an encoded IDNA label; keep them out.
        if 64 <= len(address) <= 160 and ".." not in local and "--" not in address:
            out.append(address)
    return out


def _invalid_one(rng: random.Random) -> str:
    local, domain = _local_part(rng), rng.choice(DOMAINS)
    kind = rng.randrange(12)
    if kind == 0:  # no '@' at all
        return f"{local}{domain}"
    if kind == 1:  # two '@'
        return f"{local}@{rng.choice(WORDS)}@{domain}"
    if kind == 2:  # nothing before the '@'
        return f"@{domain}"
    if kind == 3:  # nothing after the '@'
        return f"{local}@"
    if kind == 4:  # two dots in a row in the local part
        return f"{local}..{rng.choice(LAST_NAMES)}@{domain}"
    if kind == 5:  # leading or trailing dot in the local part
        return f".{local}@{domain}" if rng.random() < 0.5 else f"{local}.@{domain}"
    if kind == 6:  # a space inside
        return f"{rng.choice(FIRST_NAMES)} {rng.choice(LAST_NAMES)}@{domain}"
    if kind == 7:  # a domain without a dot
        return f"{local}@{domain.split('.')[0]}"
    if kind == 8:  # a forbidden character in the local part
        return f"{local}{rng.choice('(),:;<>[]')}{rng.choice(WORDS)}@{domain}"
    if kind == 9:  # a domain label starting with '-'
        return f"{local}@-{domain}"
    if kind == 10:  # a trailing dot or an empty label in the domain
        return (
            f"{local}@{domain}."
            if rng.random() < 0.5
            else f"{local}@{domain.replace('.', '..', 1)}"
        )
    return f"{local}@{domain.split('.')[0]}_{rng.choice(WORDS)}.com"  # '_' in the domain


def invalid(rng: random.Random, count: int) -> list[str]:
    """ASCII addresses with one common mistake each."""
    return [_invalid_one(rng) for _ in range(count)]


def international(rng: random.Random, count: int) -> list[str]:
    """Valid addresses with a non-ASCII local part, a non-ASCII domain, or both, across
    Latin with diacritics, Cyrillic, Greek, CJK, Devanagari, Arabic and Thai."""
    names = list(SCRIPTS)
    out = []
    for i in range(count):
        locals_, labels, tlds = SCRIPTS[names[i % len(names)]]
        shape = rng.randrange(3)
        local = rng.choice(locals_) if shape != 1 else _local_part(rng)
        if rng.random() < 0.3 and shape != 1:
            local = f"{local}.{rng.choice(locals_)}"
        if shape == 0:
            domain = rng.choice(DOMAINS)
        else:
            domain = f"{rng.choice(labels)}.{rng.choice(tlds)}"
        out.append(f"{local}@{domain}")
    return out


def mixed(rng: random.Random, count: int) -> list[str]:
    """A plausible sign-up form stream: mostly typical, some long, invalid and
    internationalized addresses, shuffled."""
    parts = (
        typical(rng, count * 60 // 100)
        + long_ascii(rng, count * 10 // 100)
        + invalid(rng, count * 15 // 100)
    )
    parts += international(rng, count - len(parts))
    rng.shuffle(parts)
    return parts


GENERATORS = {
    "typical": typical,
    "long": long_ascii,
    "invalid": invalid,
    "intl": international,
    "mixed": mixed,
}


def make(kind: str, count: int, seed: int = SEED) -> list[str]:
    """The workload `kind` of `count` addresses; the same for the same arguments."""
    # Each workload has its own stream, so adding one never changes another.
    rng = random.Random(f"{seed}:{kind}:{count}")
    return GENERATORS[kind](rng, count)
