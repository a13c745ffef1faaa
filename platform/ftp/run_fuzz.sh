#!/usr/bin/env bash
# Builds a fuzz target with clang's libFuzzer and runs it for a short while.
# Usage: run_fuzz.sh SOURCE_DIR WORK_DIR SECONDS TARGET, TARGET "reply" (the reply reader
# and parsers) or "conversation" (the client's whole conversation with a made-up server).
# Exits 77 (skipped) without clang, 1 when the fuzzer found a fault, and then names the
# input that shows it and the command that replays it.
set -euo pipefail
src=$1 work=$2 seconds=$3 target=$4
clang=$(command -v clang++ || true)
if [ -z "$clang" ]; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi
ftp="$src/platform/ftp"
case "$target" in
  reply) sources=("$ftp/reply_fuzz.cpp" "$ftp/reply.cpp") ;;
  conversation) sources=("$ftp/conversation_fuzz.cpp" "$ftp/client.cpp" "$ftp/reply.cpp") ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac
mkdir -p "$work/corpus" "$work/findings"
"$clang" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src" "${sources[@]}" -o "$work/$target"_fuzz
if [ "$target" = reply ]; then
  # Seeds: the replies servers really send, split into pieces of one byte.
  printf '\x00220 Ready.\r\n331 Password.\r\n230 OK\r\n200 Type I\r\n' >"$work/corpus/login"
  printf '\x00227 Entering Passive Mode (127,0,0,1,195,80).\r\n' >"$work/corpus/pasv"
  printf '\x00150 Opening BINARY mode data connection for f (1234 bytes).\r\n226 Done\r\n' >"$work/corpus/retr"
  printf '\x00220-Welcome\r\ninner\r\n 230 x\r\n220 Ready.\r\n' >"$work/corpus/multiline"
fi
work=$(cd "$work" && pwd)
fuzzer="$work/$target"_fuzz
log="$work/last_run.log"
cd "$work/findings"
# libFuzzer's own code for a finding (77) would read as "skipped": a fault and a unit that
# ran past -timeout get codes of their own; a run out of memory (71) and a sanitizer's
# report (1) already have one.
rc=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -error_exitcode=66 \
  -timeout_exitcode=67 -artifact_prefix="$work/findings/" -print_final_stats=1 \
  "$work/corpus" 2>&1 | tee "$log" || rc=$?
[ "$rc" -eq 0 ] && exit 0
case "$rc" in
  66) what="a fault (crash, failed check or leak)" ;;
  67) what="an input that ran longer than 10 s" ;;
  71) what="an input that took more than 2048 MB" ;;
  *) what="exit code $rc" ;;
esac
echo
echo "FUZZ FINDING in $target: $what"
found=0
while IFS= read -r input; do
  case "$input" in */slow-unit-*) continue ;; esac
  found=1
  echo "input:  $input"
  echo "replay: $fuzzer $input"
done < <(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log")
[ "$found" -eq 1 ] || echo "no input was written; the fuzzer's output is above"
exit 1
