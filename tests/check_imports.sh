#!/usr/bin/env bash
# Fails unless every DLL that the executable imports is part of Windows itself.
set -eu
exe=$1
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || { echo "no imports found in $exe"; exit 1; }
allowed=' kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll shell32.dll
 ole32.dll oleaut32.dll uxtheme.dll ws2_32.dll msvcrt.dll shlwapi.dll version.dll uuid.dll '
status=0
for dll in $imports; do
  echo "imports $dll"
  case "$allowed" in *" $dll "*) ;; *) echo "  not a Windows system DLL"; status=1 ;; esac
done
exit $status
