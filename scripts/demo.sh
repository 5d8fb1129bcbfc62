#!/usr/bin/env bash
# Sets everything up, then checks the shipped sample list with every function of quillet.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_primary
log "running the demo"
"$ROOT/.venv/bin/python" "$ROOT/examples/check_list.py" "$ROOT/examples/data/sample_addresses.txt"
