#!/usr/bin/env bash
# check-deps.sh [--program NAME]... [FILE]...
# Fails unless scripts/install-deps.sh lists the Debian package that holds each system file the
# build and the tests take by path, and each program they run by name. A machine that has such a
# package for another reason builds and tests fine, so only this check shows that a fresh one
# would stop.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t listed < <("$here/install-deps.sh" --list)

is_listed() {
    local p
    for p in "${listed[@]}"; do [ "$p" = "$1" ] && return 0; done
    return 1
}

# The packages that hold a path, one a line. Debian's merged /usr means that a file reached as
# /usr/sbin/x may be recorded as /sbin/x, so the other spellings are asked too.
owners() {
    local path="$1" real candidates=() c
    real="$(readlink -f "$path" 2>/dev/null || true)"
    candidates+=("$path")
    [ -n "$real" ] && [ "$real" != "$path" ] && candidates+=("$real")
    for c in "${candidates[@]}"; do
        case "$c" in /usr/*) candidates+=("${c#/usr}") ;; /bin/* | /sbin/* | /lib/*) candidates+=("/usr$c") ;; esac
    done
    for c in "${candidates[@]}"; do
        dpkg-query -S "$c" 2>/dev/null | grep -v '^diversion by' | while IFS= read -r line; do
            # "pkg1:arch, pkg2: /path"
            local names="${line%%: /*}"
            tr ',' '\n' <<<"$names" | sed -E 's/^ +//; s/:[a-z0-9]+$//'
        done
    done | sort -u
}

failed=0
check_file() { # path [how it is used]
    local path="$1" found=0 p
    if [ ! -e "$path" ]; then
        echo "check-deps: $path is missing: install the package that holds it and list it in scripts/install-deps.sh"
        failed=1
        return
    fi
    local pkgs
    pkgs="$(owners "$path")"
    if [ -z "$pkgs" ]; then
        echo "check-deps: $path belongs to no installed package: take it from a Debian package listed in scripts/install-deps.sh"
        failed=1
        return
    fi
    while IFS= read -r p; do is_listed "$p" && found=1; done <<<"$pkgs"
    if [ $found -eq 0 ]; then
        echo "check-deps: $path is held by $(tr '\n' ' ' <<<"$pkgs")which scripts/install-deps.sh does not list"
        failed=1
    fi
}

checked=0
while [ $# -gt 0 ]; do
    case "$1" in
    --program)
        shift
        prog="$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$1" || true)"
        if [ -z "$prog" ]; then
            echo "check-deps: program $1 is missing: install the package that holds it and list it in scripts/install-deps.sh"
            failed=1
        else
            check_file "$prog"
        fi
        ;;
    *) check_file "$1" ;;
    esac
    checked=$((checked + 1))
    shift
done

if [ $failed -ne 0 ]; then exit 1; fi
echo "check-deps: the $checked files and programs all come from packages install-deps.sh lists"
