#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a fresh folder and checks what a user gets from it: the command
# runs from its installed place and splits a GIF, every linked library's package is a dependency, the desktop
# entry, metainfo, icons and manual pages are valid, and the manual page lists every option of --help; and
# python3-framesmith, packed beside it, holds the Python package, depends on what its module links, imports and
# splits as the command does.
# Uses the build folder build/ (or $FRAMESMITH_BUILD_DIR), configuring it when it is new.
set -euo pipefail
# Under pipefail a reader that stops early (head, awk's exit, grep -q) fails the pipe with SIGPIPE when the
# writer has more to say, as ldconfig -p has on a machine with many libraries: readers here read to the end.
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FRAMESMITH_BUILD_DIR:-$root/build}
app_id=app.framesmith.Framesmith

checked=()
fail() {
    echo "check-package: $*" >&2
    exit 1
}
passed() {
    checked+=("$1")
}

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    generator=()
    if command -v ninja >/dev/null; then generator=(-G Ninja); fi
    cmake -S "$root" -B "$build_dir" "${generator[@]}"
fi
cmake --build "$build_dir" --parallel "$(nproc)" --target framesmith framesmith-split framesmith_manual_pages _framesmith

package_dir=$build_dir/package
rm -rf "$package_dir"
(cd "$build_dir" && cpack -G DEB -B "$package_dir" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
deb=$package_dir/framesmith_${version}_amd64.deb
[[ -f "$deb" ]] || fail "cpack made no $(basename "$deb"): $(ls "$package_dir")"
passed "cpack -G DEB made $(basename "$deb")"

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
dpkg-deb -x "$deb" "$staging"
installed=$staging/usr
passed "dpkg-deb -x unpacked it into a fresh folder"

# The package installs exactly what a desktop expects, and nothing of the build (tests, benchmarks).
expected_files=(
    bin/framesmith
    bin/framesmith-split
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/man/man1/framesmith.1.gz
    share/man/man1/framesmith-split.1.gz
    share/doc/framesmith/copyright
)
for size in 16 22 24 32 48 64 128 256; do
    expected_files+=("share/icons/hicolor/${size}x${size}/apps/framesmith.png")
done
diff <(printf '%s\n' "${expected_files[@]}" | sort) <(cd "$installed" && find . -type f -printf '%P\n' | sort) ||
    fail "the package's files differ from the expected ones (< expected, > packaged)"
passed "the package holds exactly the ${#expected_files[@]} expected files"

for size in 16 22 24 32 48 64 128 256; do
    icon=$installed/share/icons/hicolor/${size}x${size}/apps/framesmith.png
    # Width and height stand big-endian in the IHDR chunk, 16 bytes into a PNG file.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [[ "$width $height" == "$size $size" ]] || fail "$icon is ${width}x${height}, not ${size}x${size}"
done
passed "each hicolor icon has the size of its folder"

reported=$("$installed/bin/framesmith-split" --version)
[[ "$reported" == "framesmith-split $version" ]] || fail "installed framesmith-split --version says '$reported'"
passed "the installed framesmith-split --version says '$reported'"

# A 1 x 1 GIF of two frames, black then white, so the installed command does a real split as well.
work=$staging/split
mkdir "$work"
frame() { printf '\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02%b\x01\x00' "$1"; }
{
    printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
    frame '\x44'
    frame '\x4c'
    printf '\x3b'
} >"$work/two.gif"
"$installed/bin/framesmith-split" -q -o "$work/out" "$work/two.gif" || fail "the installed framesmith-split failed"
for index in 0 1; do
    png=$work/out/Split-two.gif/$index.png
    [[ -f "$png" && $(od -An -tx1 -N8 "$png" | tr -d ' ') == 89504e470d0a1a0a ]] || fail "no PNG $png"
done
passed "the installed framesmith-split splits a two-frame GIF into 0.png and 1.png"

for program in framesmith framesmith-split; do
    missing=$(ldd "$installed/bin/$program" | grep 'not found' || true)
    [[ -z "$missing" ]] || fail "$program links libraries that are not found: $missing"
done
passed "every library the installed programs link is found"

# dpkg-shlibdeps fills Depends; check that it names the package of each library linked directly.
depends=$(dpkg-deb -f "$deb" Depends)
depended_packages=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
owning_package() {
    local path=$1
    dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "/usr$path"
}
for program in framesmith framesmith-split; do
    for library in $(objdump -p "$installed/bin/$program" | awk '$1 == "NEEDED" { print $2 }'); do
        # ldd shows "NAME => PATH", but the dynamic loader by its path alone.
        path=$(ldd "$installed/bin/$program" |
            awk -v name="$library" '$1 == name { print $3 } $1 ~ "/" name "$" { print $1 }')
        [[ -n "$path" ]] || fail "ldd does not resolve $library of $program"
        package=$(owning_package "$path" | sed -n '1s/:.*//p')
        grep -qxF "$package" <<<"$depended_packages" || fail "$program links $library of $package, not in Depends"
    done
done
# FFmpeg's libraries and libavif are opened only when a video or an AVIF is: their packages are named too.
for soname in $(strings "$installed/bin/framesmith-split" | grep -oE 'lib(avcodec|avformat|avutil|swscale|avif)\.so\.[0-9]+' | sort -u); do
    path=$(ldconfig -p | awk -v name="$soname" '$1 == name && !found++ { print $NF }')
    [[ -n "$path" ]] || fail "$soname, opened for videos or AVIF, is not installed"
    package=$(owning_package "$path" | sed -n '1s/:.*//p')
    grep -qxF "$package" <<<"$depended_packages" || fail "framesmith-split opens $soname of $package, not in Depends"
done
passed "Depends names the package of every linked library: $depends"

# With the archive's package lists at hand, apt is shown an empty system, as on a fresh machine; without them
# it can only resolve against the packages installed here.
if compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    : >"$staging/empty-status"
    fresh=(-o "Dir::State::status=$staging/empty-status")
    machine="an empty system from Debian's archive"
else
    fresh=()
    machine="the packages installed here (no apt lists)"
fi
apt-get install --simulate --no-install-recommends "${fresh[@]}" "$deb" >/dev/null ||
    fail "apt cannot resolve the package's dependencies on $machine"
passed "apt-get install --simulate resolves the package's dependencies on $machine"

desktop_file=$installed/share/applications/$app_id.desktop
desktop-file-validate "$desktop_file"
grep -qx 'Exec=framesmith %F' "$desktop_file" || fail "the desktop entry does not start framesmith with the chosen files"
grep -qx 'Icon=framesmith' "$desktop_file" || fail "the desktop entry does not show the framesmith icon"
passed "desktop-file-validate accepts the desktop entry, which starts the installed program on the chosen files with its icon"

report=$(appstreamcli validate --no-net "$installed/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate --no-net rejects the metainfo: $report"
# validate-tree also looks for the desktop entry the metainfo names, beside it in the installed tree.
report=$(appstreamcli validate-tree --no-net "$installed" 2>&1) ||
    fail "appstreamcli validate-tree --no-net rejects the installed tree: $report"
grep -q "<release version=\"$version\"" "$installed/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo has no release $version"
passed "appstreamcli validate and validate-tree (--no-net) accept the metainfo, whose release is $version"

manual_text=$(mktemp -p "$staging")
for page in framesmith framesmith-split; do
    warnings=$(zcat "$installed/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
    [[ -z "$warnings" ]] || fail "groff warns about $page.1: $warnings"
done
zcat "$installed/share/man/man1/framesmith-split.1.gz" | groff -man -Tascii -rLL=200n -P-cbou >"$manual_text"
passed "groff formats both manual pages without a warning"

help_text=$("$installed/bin/framesmith-split" --help)
usage=$(head -n 1 <<<"$help_text" | sed 's/^Usage: //')
grep -qF -- "$usage" "$manual_text" || fail "the manual page's synopsis is not '$usage'"
# Both forms of "  -o, --output=DIR": the manual's own heading for the option names them in the same order.
options=$(sed -n 's/^ \{2,6\}\(-[-a-z]*\)\(, \(--[-a-z]*\)\)\{0,1\}.*/\1 \3/p' <<<"$help_text")
[[ -n "$options" ]] || fail "found no options in framesmith-split --help"
for option in $options; do
    grep -qE -- "^ +(-[a-z], )?$option([ =,]|$)" "$manual_text" || fail "the manual page does not describe $option"
done
passed "the manual page has --help's synopsis and describes each of its options: $(echo $options)"

# The window needs no display to start on Qt's offscreen platform; still running when the time is up means it
# came up and waits for the user.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$installed/bin/framesmith" >/dev/null 2>&1 || status=$?
[[ $status == 124 ]] || fail "the installed framesmith ended with status $status instead of staying up"
passed "the installed framesmith starts and stays up on the offscreen platform"

# python3-framesmith: the Python package, built beside the program's by the same cpack run.
python_deb=$package_dir/python3-framesmith_${version}_amd64.deb
[[ -f "$python_deb" ]] || fail "cpack made no $(basename "$python_deb"): $(ls "$package_dir")"
python_root=$staging/python-root
dpkg-deb -x "$python_deb" "$python_root"
site=$python_root/usr/lib/python3/dist-packages
module_suffix=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
python_files=(__init__.py __init__.pyi _errors.py dask.py dask.pyi py.typed "_framesmith$module_suffix")
diff <(printf 'usr/lib/python3/dist-packages/framesmith/%s\n' "${python_files[@]}" | sort) \
    <(cd "$python_root" && find . -type f -printf '%P\n' | sort) ||
    fail "python3-framesmith's files differ from the expected ones (< expected, > packaged)"
passed "$(basename "$python_deb") holds exactly the ${#python_files[@]} expected files, in Debian's dist-packages"

module=$site/framesmith/_framesmith$module_suffix
missing=$(ldd "$module" | grep 'not found' || true)
[[ -z "$missing" ]] || fail "the Python module links libraries that are not found: $missing"
python_depends=$(dpkg-deb -f "$python_deb" Depends)
python_depended=$(tr ',|' '\n\n' <<<"$python_depends" | awk '{ print $1 }')
for library in $(objdump -p "$module" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldd "$module" | awk -v name="$library" '$1 == name { print $3 } $1 ~ "/" name "$" { print $1 }')
    [[ -n "$path" ]] || fail "ldd does not resolve $library of the Python module"
    package=$(owning_package "$path" | sed -n '1s/:.*//p')
    grep -qxF "$package" <<<"$python_depended" || fail "the Python module links $library of $package, not in Depends"
done
for needed in python3 python3-numpy; do
    grep -qxF "$needed" <<<"$python_depended" || fail "python3-framesmith does not depend on $needed"
done
passed "python3-framesmith's Depends names python3, python3-numpy and the package of every linked library"

# The unpacked package, alone on the path, reads the two-frame GIF and splits it as the command did.
PYTHONPATH=$site /usr/bin/python3 - "$site" "$work/two.gif" "$work/python-out" "$work/out" "$version" <<'PYTHON' ||
import filecmp, sys
import framesmith
site, gif, output, command_output, version = sys.argv[1:]
assert framesmith.__file__.startswith(site), framesmith.__file__
assert framesmith.__version__ == version, framesmith.__version__
with framesmith.open(gif) as animation:
    frames = animation.read()
assert frames.shape == (2, 1, 1, 4) and frames[0, 0, 0, 0] == 0 and frames[1, 0, 0, 0] == 255, frames
results = framesmith.split([gif], output)
assert results[0].ok and results[0].frames_written == 2, results
for index in (0, 1):
    name = "Split-two.gif/%d.png" % index
    assert filecmp.cmp(output + "/" + name, command_output + "/" + name, shallow=False), name
PYTHON
    fail "the unpacked python3-framesmith does not read or split the two-frame GIF as the command does"
passed "the unpacked python3-framesmith imports, reads the two-frame GIF and splits it into the command's files"

apt-get install --simulate --no-install-recommends "${fresh[@]}" "$python_deb" >/dev/null ||
    fail "apt cannot resolve python3-framesmith's dependencies on $machine"
passed "apt-get install --simulate resolves python3-framesmith's dependencies on $machine"

echo "Package $(basename "$deb"):"
printf '  ok: %s\n' "${checked[@]}"
echo "Installed files (under /usr):"
(cd "$installed" && find . -type f -printf '  %P\n' | sort)
