#!/usr/bin/env bash
# Checks what a PE library exports and imports, as the Windows loader sees them (objdump -p):
#   - its file format is the expected one, when one is given (pei-i386: 32-bit x86);
#   - the export names are exactly the expected ones, undecorated;
#   - every import comes from one library, and each imported function is one that library's
#     .def file lists.
# Usage: check_dll_interface.sh OBJDUMP DLL EXPORTS IMPORT_DLL IMPORT_DEF [FORMAT]
#   EXPORTS     space-separated names, e.g. "Init Deinit Enum"
#   IMPORT_DLL  the only library it may import from, e.g. COREDLL.dll (compared without case,
#               as the loader compares library names)
#   IMPORT_DEF  the .def file of that library
# Exit 0 when all hold; 1 with one line per finding otherwise; 2 on bad usage.
set -euo pipefail

if [ $# -ne 5 ] && [ $# -ne 6 ]; then
  echo "usage: $0 OBJDUMP DLL EXPORTS IMPORT_DLL IMPORT_DEF [FORMAT]" >&2
  exit 2
fi
objdump=$1 dll=$2 expected_exports=$3 import_dll=$4 import_def=$5 format=${6:-}

dump=$("$objdump" -p "$dll")
findings=()

if [ -n "$format" ]; then
  found_format=$(printf '%s\n' "$dump" | sed -n 's/.*file format //p' | head -n 1)
  [ "$found_format" = "$format" ] || findings+=("file format is ${found_format:-unknown}, expected $format")
fi

# Export names: the lines of the name-pointer table, "[   0] Name".
mapfile -t exports < <(printf '%s\n' "$dump" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[ *[0-9]+\] / {print $3; next} t {t=0}' |
  sort)
mapfile -t wanted < <(printf '%s\n' $expected_exports | sort)
if [ "${exports[*]:-}" != "${wanted[*]}" ]; then
  findings+=("exports are [${exports[*]:-}], expected exactly [${wanted[*]}]")
fi

# Imported libraries and, per library, the functions: "DLL Name: X" and then "hint  name" rows.
mapfile -t libraries < <(printf '%s\n' "$dump" | sed -n 's/^\tDLL Name: //p')
if [ ${#libraries[@]} -eq 0 ]; then
  findings+=("imports nothing, expected imports from $import_dll")
fi
for library in "${libraries[@]}"; do
  if [ "${library,,}" != "${import_dll,,}" ]; then
    findings+=("imports from $library, expected $import_dll alone")
  fi
done

mapfile -t imported < <(printf '%s\n' "$dump" |
  awk '/^\tDLL Name: / {t=1; next} t && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ {print $3; next} t && /^$/ {t=0}')
# A listed name may carry its 32-bit __stdcall decoration, "@N", which is not part of the import.
mapfile -t listed < <(sed -e 's/;.*//' "$import_def" |
  awk '/^ *EXPORTS/ {t=1; next} t && NF {sub(/@[0-9]+$/, "", $1); print $1}')
for name in "${imported[@]}"; do
  found=0
  for known in "${listed[@]}"; do [ "$name" = "$known" ] && found=1 && break; done
  [ $found -eq 1 ] || findings+=("imports $name, which $import_def does not list")
done
if [ ${#libraries[@]} -gt 0 ] && [ ${#imported[@]} -eq 0 ]; then
  findings+=("no imported function could be read from the import table")
fi

if [ ${#findings[@]} -gt 0 ]; then
  for finding in "${findings[@]}"; do echo "$(basename "$dll"): $finding"; done
  exit 1
fi
echo "$(basename "$dll"): exports [${exports[*]}]; imports ${#imported[@]} functions from ${libraries[*]}"
