#!/usr/bin/env bash
# Makes the sdist, installs it with pip into a fresh virtualenv (pip compiles it from the
# sdist alone, in a build environment of its own) and runs a smoke test outside the source
# tree: the version, then the demo over the shipped sample list, which calls every function.
# A file that only the repository has, and the build needs, fails the install.
#
#   bash scripts/test_sdist.sh          leaves the sdist in dist/
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_debian_packages "${BUILD_PACKAGES[@]}"
setup_tools
PY="$ROOT/.venv/bin/python"

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

log "making the sdist"
mkdir -p "$ROOT/dist"
rm -f "$ROOT"/dist/quillet-*.tar.gz
"$PY" -m build --sdist --outdir "$ROOT/dist" "$ROOT" >"$SCRATCH/build.log" 2>&1 \
    || { cat "$SCRATCH/build.log" >&2; exit 1; }
sdist=("$ROOT"/dist/quillet-*.tar.gz)
log "sdist: dist/$(basename "${sdist[0]}") ($(stat -c %s "${sdist[0]}") bytes)"

log "installing it into a fresh virtualenv"
VENV="$SCRATCH/venv"
"$PRIMARY_PYTHON" -m venv "$VENV"
"$VENV/bin/python" -m pip install -q --disable-pip-version-check "${sdist[0]}"

log "smoke test"
version="$("$PY" -c 'import sys, tomllib
print(tomllib.load(open(sys.argv[1], "rb"))["project"]["version"])' "$ROOT/pyproject.toml")"
cd "$SCRATCH"
"$VENV/bin/python" - "$version" <<'EOF'
import sys

import quillet

assert quillet.__version__ == sys.argv[1], (quillet.__version__, sys.argv[1])
assert quillet.__file__.startswith(sys.prefix), quillet.__file__
EOF
"$VENV/bin/python" "$ROOT/examples/check_list.py" "$ROOT/examples/data/sample_addresses.txt" >/dev/null
log "sdist passed"
