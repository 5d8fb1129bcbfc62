#!/usr/bin/env bash
# Writes the generated Unicode tables. Installs the pinned data packages side by side into a
# cache (so two versions of idna can be read at once, without touching any virtualenv) and runs
# generate.py with Python 3.12, whose unicodedata (Unicode 15.0) is the baseline it compares
# against. Usage: generate.sh [OUTPUT_ROOT]; the default is the source tree itself.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
OUT="${1:-$ROOT}"
CACHE="${QUILLET_UNICODE_CACHE:-$ROOT/build/unicode-inputs}"

PYTHON312=""
while read -r version python; do
    [ "$version" = "3.12" ] && PYTHON312="$python"
done < <(find_pythons)
if [ -z "$PYTHON312" ]; then
    echo "error: the Unicode generator needs Python 3.12 (its unicodedata is Unicode 15.0)" >&2
    exit 1
fi

# unicodedata2 is a compiled module: its folder is per interpreter.
install_pinned() {
    local requirement="$1" folder="$2"
    [ -f "$folder/.installed" ] && return 0
    rm -rf "$folder"
    "$PYTHON312" -m pip install -q --disable-pip-version-check --no-deps --target "$folder" \
        "$requirement"
    touch "$folder/.installed"
}
install_pinned idna==3.20 "$CACHE/idna-3.20"
install_pinned idna==3.4 "$CACHE/idna-3.4"
install_pinned unicodedata2==18.0.0 "$CACHE/unicodedata2-18.0.0-py312"

"$PYTHON312" "$ROOT/tools/unicode/generate.py" --idna "$CACHE/idna-3.20" \
    --idna-baseline "$CACHE/idna-3.4" --unicodedata2 "$CACHE/unicodedata2-18.0.0-py312" \
    --out "$OUT"
