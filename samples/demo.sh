#!/usr/bin/env bash
# Starts the door on a scratch copy of the demo system, in this terminal.
#
#   samples/demo.sh BIN                  local mode: you are the sysop and the caller
#   samples/demo.sh BIN --telnet PORT    a telnet client on 127.0.0.1:PORT is the caller;
#                                        this terminal stays the sysop's console
#
# The scratch system: heraldix/ (HERALDIX: the configuration and the data
# files), mailer/ (FD), RA/TXTFILES/ (the configuration's default C:\RA\TXTFILES\,
# with HX_DRIVE_C pointing at the scratch directory) and node1/, the
# current directory, holding the demo caller's EXITINFO.BBS.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# ./run demo names itself here; run on its own (from the Debian package's
# examples), the script names itself and the directory of the programs.
usage() {
  echo "usage: ${HX_DEMO_USAGE:-$0 BIN [--telnet PORT]}" >&2
  [ -n "${HX_DEMO_USAGE:-}" ] || echo "  BIN: the directory that holds Heraldix (/usr/bin from the Debian package)" >&2
  exit 2
}

[ $# -gt 0 ] || usage
if [ ! -x "$1/Heraldix" ]; then
  echo "No Heraldix program in '$1'." >&2
  usage
fi
bin=$(cd "$1" && pwd); shift

port=
while [ $# -gt 0 ]; do
  case $1 in
    --telnet)
      [ $# -gt 1 ] || { echo "--telnet needs a port" >&2; usage; }
      port=$2; shift 2
      case $port in ''|*[!0-9]*) echo "--telnet needs a port number, not '$port'" >&2; exit 2 ;; esac ;;
    *) echo "Unknown argument '$1'." >&2; usage ;;
  esac
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/heraldix-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/heraldix" "$scratch/mailer" "$scratch/RA/TXTFILES" "$scratch/node1"
cp -r "$here/heraldix/." "$scratch/heraldix/"
[ -d "$here/mailer" ] && cp -r "$here/mailer/." "$scratch/mailer/"
[ -d "$here/txt" ] && cp -r "$here/txt/." "$scratch/RA/TXTFILES/"
cp "$here/node1/EXITINFO.BBS" "$scratch/node1/"

export HERALDIX="$scratch/heraldix" FD="$scratch/mailer" HX_DRIVE_C="$scratch"
cd "$scratch/node1"

status=0
if [ -z "$port" ]; then
  # Port 0, Baud 0: local mode, 30 minutes left, node 1.
  "$bin/Heraldix" 0 0 30 1 || status=$?
else
  command -v socat >/dev/null || { echo "socat is needed for --telnet" >&2; exit 1; }
  echo "Telnet to 127.0.0.1 $port to be the caller (one call; Ctrl-C here to give up)."
  # socat hands the connection to the door on descriptor 3; the door's
  # standard streams stay this terminal, its sysop console.
  # The door's own exit code goes to a file, so a socat that never got a
  # caller (port in use, Ctrl-C while waiting) is not taken for the door's.
  # socat takes the quotes of its address for its own, so the command's
  # paths stay whole through no splitting or globbing (IFS empty, set -f).
  export HX_DEMO_BIN="$bin" HX_DEMO_RC="$scratch/rc"
  HX_LINE=fd:3 HX_TELNET=1 socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" \
    'SYSTEM:set -f; IFS=; $HX_DEMO_BIN/Heraldix 1 38400 30 1; echo $? > $HX_DEMO_RC,fdin=3,fdout=3,nofork' || status=$?
  if [ ! -s "$scratch/rc" ]; then
    echo "No caller reached the door (socat ended with exit code $status)." >&2
    exit "$status"
  fi
  status=$(cat "$scratch/rc")
fi
if [ "$status" -eq 0 ]; then
  echo "The door ended normally and wrote the caller's EXITINFO.BBS back for the BBS."
else
  echo "The door ended with exit code $status; its message is above."
fi
exit "$status"
