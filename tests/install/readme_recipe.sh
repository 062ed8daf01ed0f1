#!/usr/bin/env bash
# Runs the README's linking commands for one cross compiler, as written, against
# packages unpacked into ROOT instead of installed: /usr/ in the commands
# becomes ROOT/usr/, CMake gets ROOT/usr as its prefix path, and the programs
# run with ROOT's library directory in LD_LIBRARY_PATH (through EMULATOR).
# Usage: readme_recipe.sh README ROOT WORK CC MAIN_C [EMULATOR...]
set -euo pipefail
readme=$1 root=$2 work=$3 cc=$4 main=$5
shift 5
emu=("$@")
section=$(awk '/^## /{on = ($0 == "## Linking")} on' "$readme")
# The CMake file: the section's first cmake block.
cmakelists=$(awk '/^```cmake$/{on = 1; next} /^```$/{if (on) exit} on' <<< "$section")
pick() {
  local lines
  lines=$(awk -v p="$1" '/^```sh$/{on = 1; next} /^```$/{on = 0} on && index($0, p) == 1' \
    <<< "$section" | grep -F -- "$2" || true)
  [ "$(grep -c . <<< "$lines")" -eq 1 ] || { echo "README: no single '$1 ... $2' line" >&2; exit 1; }
  printf '%s\n' "$lines"
}
pc_line=$(pick "$cc app.c" "pkg-config")
cmake_line=$(pick "cmake -S . -B build" "$cc")
[ -n "$cmakelists" ] || { echo "README: no CMake file" >&2; exit 1; }
libdir=$(grep -o '/usr/lib/[a-z0-9_-]*/pkgconfig' <<< "$pc_line" | head -1)
libdir=$root${libdir%/pkgconfig}

rm -rf "$work"
mkdir -p "$work"
cp "$main" "$work/app.c"
printf '%s\n' "$cmakelists" > "$work/CMakeLists.txt"
cd "$work"
pc_line=${pc_line//\/usr\//$root/usr/}
configure=${cmake_line%% && *}
cmake_line="$configure -DCMAKE_PREFIX_PATH=$root/usr${cmake_line#"$configure"}"
for line in "$pc_line" "$cmake_line"; do
  echo "+ $line"
  bash -euo pipefail -c "$line"
done
for exe in ./app ./build/app; do
  echo "+ $exe"
  LD_LIBRARY_PATH=$libdir "${emu[@]}" "$exe"
done
