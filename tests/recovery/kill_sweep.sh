#!/bin/sh
# Kills `mervask TOSS` with SIGKILL at random moments, runs it again normally
# and checks that every message is stored once, sent to each link once, every
# bad echo kept once, and that no packet is left behind.
#
#   tests/recovery/kill_sweep.sh BIN_DIR [KILLS] [MESSAGES]
#
# BIN_DIR holds mervask and cvtool (build/bin). Prints one line per kill and a
# total; exits 1 when any message was lost, doubled or stranded.
set -eu
bin=$(cd "${1:?usage: kill_sweep.sh BIN_DIR [KILLS] [MESSAGES]}" && pwd)
kills=${2:-50}
count=${3:-3000}
bad_count=50
work=$(mktemp -d /tmp/kill_sweep_XXXXXX)
[ -n "${KEEP_SWEEP:-}" ] || trap 'rm -rf "$work"' EXIT INT TERM

make_system() {
  sys=$1
  "$bin/cvtool" init "$sys" >/dev/null
  mkdir -p "$sys/in" "$sys/out" "$sys/bad" "$sys/netmail"
  (cd "$sys" &&
    "$bin/cvtool" area add NETMAIL --name Netmail --base "$sys" >/dev/null &&
    "$bin/cvtool" area add TEST --name Test --links 2:250/20,2:250/30 --base "$sys" >/dev/null)
  cat >"$sys/MERVASK.CFG" <<CFG
NODE 2:250/10
MAILPATH $sys/in
OUTBOUND $sys/out
BADECHO $sys/bad
FDNETDIR $sys/netmail
LOGPATH $sys/mervask.log
NETMAIL 2
FD
FORWARD-INFO
2:250/20 NONE
2:250/30 NONE
CFG
  "$bin/cvtool" pkt make --out "$sys/00000001.PKT" --from 2:250/1 --to 2:250/10 \
    --areas TEST --body-size 300 --subject 'A %d' --count "$count" >/dev/null
  "$bin/cvtool" pkt make --out "$sys/00000002.PKT" --from 2:250/1 --to 2:250/10 \
    --areas NOWHERE --subject 'C %d' --count "$bad_count" >/dev/null
  "$bin/cvtool" pkt make --out "$sys/00000003.PKT" --from 2:250/1 --to 2:250/10 \
    --areas TEST --body-size 300 --subject 'B %d' --count "$count" >/dev/null
}

expected() {
  i=1
  while [ "$i" -le "$count" ]; do
    echo "A $i"
    echo "B $i"
    i=$((i + 1))
  done | sort
}

# "lost doubled" between the expected list $1 and the found list $2.
compare() {
  lost=$(comm -23 "$1" "$(sort "$2" | uniq >"$2.u" && echo "$2.u")" | wc -l)
  doubled=$(sort "$2" | uniq -d | wc -l)
  echo "$lost $doubled"
}

subjects_to() {
  for p in "$1"/out/*.PKT; do
    [ -e "$p" ] || continue
    "$bin/cvtool" pkt dump "$p" | awk -v dest="$2" '
      /^  To: / && NR < 6 { to = $2; sub(/^[0-9]+:/, "", to) }
      /^  Subject:  / && to == dest { sub(/^  Subject:  /, ""); print }'
  done
}

expected >"$work/want"
i=1
while [ "$i" -le "$bad_count" ]; do echo "C $i"; i=$((i + 1)); done | sort >"$work/want_bad"

# How long an undisturbed run takes sets the range of kill moments.
make_system "$work/probe"
start=$(date +%s%N)
(cd "$work/probe" && "$bin/mervask" TOSS </dev/null >/dev/null)
span_ms=$((($(date +%s%N) - start) / 1000000))
rm -rf "$work/probe"
echo "an undisturbed run takes ${span_ms} ms; killing at random moments within it"

total_lost=0 total_doubled=0 total_stranded=0 killed=0
k=1
while [ "$k" -le "$kills" ]; do
  sys="$work/s$k"
  make_system "$sys"
  delay_ms=$(awk -v seed="$k$$" -v span="$span_ms" 'BEGIN { srand(seed); printf "%d", rand() * span }')
  (cd "$sys" && exec "$bin/mervask" TOSS </dev/null >/dev/null 2>&1) &
  pid=$!
  sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); fi
  wait "$pid" 2>/dev/null || true
  (cd "$sys" && "$bin/mervask" TOSS </dev/null >/dev/null 2>&1) || echo "kill $k: second run failed"

  "$bin/cvtool" dump "$sys/MSGHDR.CV" | sed -n 's/.*"subject":"\([^"]*\)".*/\1/p' >"$sys/stored"
  set -- $(compare "$work/want" "$sys/stored")
  lost=$1 doubled=$2
  for link in 250/20 250/30; do
    subjects_to "$sys" "$link" >"$sys/sent"
    set -- $(compare "$work/want" "$sys/sent")
    lost=$((lost + $1)) doubled=$((doubled + $2))
  done
  for b in "$sys"/bad/*; do
    [ -e "$b" ] && "$bin/cvtool" pkt dump "$b" | sed -n 's/^  Subject:  //p'
  done >"$sys/bad_found"
  set -- $(compare "$work/want_bad" "$sys/bad_found")
  lost=$((lost + $1)) doubled=$((doubled + $2))
  stranded=$(ls "$sys" | grep -ci '\.pkt$' || true)
  stranded=$((stranded + $(ls "$sys/out" | grep -c '\.\$\$[\$J]$' || true)))
  echo "kill $k at ${delay_ms} ms: lost $lost, doubled $doubled, stranded $stranded"
  total_lost=$((total_lost + lost)) total_doubled=$((total_doubled + doubled))
  total_stranded=$((total_stranded + stranded))
  [ -n "${KEEP_SWEEP:-}" ] || rm -rf "$sys"
  k=$((k + 1))
done
echo "$kills runs, $killed killed before their end: lost $total_lost, doubled $total_doubled, stranded $total_stranded"
[ "$total_lost" -eq 0 ] && [ "$total_doubled" -eq 0 ] && [ "$total_stranded" -eq 0 ]
