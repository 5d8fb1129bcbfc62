# Where every supported Python comes from, for both wheel architectures: sourced by wheels.sh
# and test_wheel.sh after common.sh.
#
# 3.12 and 3.13 for x86-64 are pyenv's. Everything else comes from Debian's unstable
# distribution, which ships 3.13, 3.14 and 3.15: one chroot per architecture, made with
# debootstrap (the arm64 one runs under qemu-user through binfmt_misc) and kept under
# $QUILLET_CACHE (common.sh), where a missing or half-made chroot is made again. The wheels
# are compiled on this machine, never in a chroot: the chroots give headers and interpreters.

SUPPORTED_PYTHONS=(3.12 3.13 3.14 3.15)
WHEEL_ARCHES=(x86_64 aarch64)
DEBIAN_MIRROR="http://deb.debian.org/debian"
DEBIAN_PYTHONS=(3.13 3.14 3.15)

debian_arch() {
    case "$1" in
        x86_64) echo amd64 ;;
        aarch64) echo arm64 ;;
        *) echo "error: no Debian architecture for $1" >&2; return 1 ;;
    esac
}

chroot_root() { echo "$QUILLET_CACHE/chroots/sid-$(debian_arch "$1")"; }

# The Debian packages each chroot holds (binutils for the test of the module's exports);
# the ready mark records them, so a changed list is installed into the chroot on its next use.
chroot_packages() {
    local packages=(ca-certificates binutils)
    for version in "${DEBIAN_PYTHONS[@]}"; do
        packages+=("python$version" "python$version-venv" "python$version-dev")
    done
    (IFS=,; echo "${packages[*]}")
}

# qemu-user runs arm64 programs, the chroot's own exec calls included, through binfmt_misc;
# the interpreter is the static qemu, copied into the chroot where the registration names it.
ensure_aarch64_binfmt() {
    ensure_debian_packages qemu-user-static binfmt-support
    if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    fi
    if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
        update-binfmts --enable qemu-aarch64
    fi
}

copy_aarch64_emulator_into() {
    local interpreter
    interpreter="$(awk '/^interpreter/ {print $2}' /proc/sys/fs/binfmt_misc/qemu-aarch64)"
    # Copied only when it differs: another run may be executing the copy in place.
    cmp -s /usr/bin/qemu-aarch64-static "$1$interpreter" && return 0
    mkdir -p "$1$(dirname "$interpreter")"
    cp -L /usr/bin/qemu-aarch64-static "$1$interpreter"
}

# Makes (or reuses) the chroot of Debian's unstable distribution for architecture $1.
ensure_chroot() {
    local arch="$1" root packages
    root="$(chroot_root "$arch")"
    packages="$(chroot_packages)"
    [ "$arch" = aarch64 ] && ensure_aarch64_binfmt
    if [ -f "$root/.quillet-ready" ]; then
        [ "$arch" = aarch64 ] && copy_aarch64_emulator_into "$root"
        if [ "$(cat "$root/.quillet-ready")" != "$packages" ]; then
            log "installing into the $arch chroot: ${packages//,/ }"
            # The mirror may serve unstable as it stood weeks ago: its signature is still
            # checked, only the freshness date in it is not.
            run_in_chroot "$arch" sh -c 'apt-get update -q -o Acquire::Check-Valid-Until=false \
                && DEBIAN_FRONTEND=noninteractive \
                apt-get install -y -q --no-install-recommends "$@"' apt ${packages//,/ } \
                >"$root.log" 2>&1 || { tail -20 "$root.log" >&2; return 1; }
            echo "$packages" >"$root/.quillet-ready"
        fi
        return 0
    fi
    ensure_debian_packages debootstrap
    log "making the Debian unstable chroot for $arch in $root (once; cached)"
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    local options=(--variant=minbase --arch="$(debian_arch "$arch")" --include="$packages")
    if [ "$arch" = "$(uname -m)" ]; then
        debootstrap "${options[@]}" sid "$root" "$DEBIAN_MIRROR" >"$root.log" 2>&1 \
            || { tail -20 "$root.log" >&2; return 1; }
    else
        debootstrap --foreign "${options[@]}" sid "$root" "$DEBIAN_MIRROR" >"$root.log" 2>&1 \
            || { tail -20 "$root.log" >&2; return 1; }
        copy_aarch64_emulator_into "$root"
        chroot "$root" /debootstrap/debootstrap --second-stage >>"$root.log" 2>&1 \
            || { tail -20 "$root.log" >&2; return 1; }
    fi
    echo "$packages" >"$root/.quillet-ready"
}

# The processor qemu-user emulates for arm64 programs: a Neoverse N1 (AWS Graviton2, Ampere
# Altra). qemu's default, "max", emulates pointer authentication, which Debian's arm64
# binaries use throughout, and runs Python some twenty times slower for it.
export QEMU_CPU=neoverse-n1

# Runs a command inside the chroot of architecture $1, in a mount namespace of its own that
# ends with it: /proc, /dev and /sys from this machine, a fresh /tmp, this machine's name
# servers and certificate authorities (pip needs both), the project read-only at /quillet,
# and $QUILLET_CACHE at /cache. Every ICU library in the chroot reads as empty, as on the
# host in test_wheel.sh. The command runs with the project's tests in /quillet/tests.
run_in_chroot() {
    local root
    root="$(chroot_root "$1")"
    shift
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    cp -L /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
    mkdir -p "$root/quillet" "$root/cache" "$QUILLET_CACHE"
    unshare --mount --fork -- bash -c '
        set -e
        root="$1" project="$2" cache="$3"
        shift 3
        mount --make-rprivate /
        mount --rbind /dev "$root/dev"
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs tmpfs "$root/tmp"
        mount --bind "$project" "$root/quillet"
        mount -o remount,bind,ro "$root/quillet"
        mount --bind "$cache" "$root/cache"
        for library in $(find "$root/usr/lib" -name "libicu*.so*" -type f); do
            mount --bind /dev/null "$library"
            [ ! -s "$library" ] || { echo "error: $library is still readable" >&2; exit 1; }
        done
        exec chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 \
            PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_CACHE_DIR=/cache/pip QEMU_CPU="$QEMU_CPU" "$@"' \
        run-in-chroot "$root" "$ROOT" "$QUILLET_CACHE" "$@"
}

# Prints the minor version of the glibc in the chroot of architecture $1.
chroot_glibc_minor() {
    local libc
    libc="$(ls "$(chroot_root "$1")"/usr/lib/*-linux-gnu/libc.so.6)"
    strings "$libc" | sed -n 's/^GLIBC_2\.\([0-9]*\)$/\1/p' | sort -n | tail -1
}

# Prints the pyenv interpreter of version $1, or nothing.
pyenv_python() {
    local pyenv_root="${PYENV_ROOT:-$HOME/.pyenv}" dir
    for dir in $(ls -d "$pyenv_root/versions/$1".* 2>/dev/null | sort -rV); do
        if [ -x "$dir/bin/python$1" ]; then
            echo "$dir/bin/python$1"
            return 0
        fi
    done
}

# True when the x86-64 interpreter of version $1 is pyenv's rather than the chroot's.
from_pyenv() { [ "$1" = 3.12 ] || { [ "$1" = 3.13 ] && [ -n "$(pyenv_python 3.13)" ]; }; }

# Prints the directory of Python.h for version $1 built for architecture $2, made
# self-contained: Debian keeps pyconfig.h per architecture beside the shared headers, so a
# copy with that architecture's pyconfig.h in place is made under $QUILLET_CACHE.
python_headers() {
    local version="$1" arch="$2" source multiarch target
    if [ "$version" = 3.12 ]; then
        # No Debian distribution ships 3.12 any more: pyenv's headers serve both
        # architectures. Their pyconfig.h describes x86-64 Linux with glibc, which an
        # aarch64 build reads the same way: both are LP64 and little-endian, and what
        # differs (the x87 assembly probe, read by the interpreter's internal headers only,
        # and a wchar_t probe that only includes <wchar.h>) changes no layout or call.
        source="$(pyenv_python 3.12)"
        [ -n "$source" ] || { echo "error: no Python 3.12 under pyenv" >&2; return 1; }
        "$source" -c 'import sysconfig; print(sysconfig.get_paths()["include"])'
        return 0
    fi
    source="$(chroot_root "$arch")/usr/include/python$version"
    multiarch="$(chroot_root "$arch")/usr/include/$arch-linux-gnu/python$version/pyconfig.h"
    target="$QUILLET_CACHE/headers/python$version-$arch"
    if [ ! -f "$target/.complete" ] || [ "$multiarch" -nt "$target/.complete" ]; then
        rm -rf "$target"
        mkdir -p "$target"
        cp -r "$source/." "$target/"
        cp "$multiarch" "$target/pyconfig.h"
        touch "$target/.complete"
    fi
    echo "$target"
}
