#!/usr/bin/env bash
# Under a limit on the size of the files it writes (a shell's "ulimit -f", a service's limits), with
# SIGXFSZ at its default as the game finds it there: a damaged settings file larger than the limit
# (but small enough to be read whole) cannot be copied aside, so it is logged as such and left
# alone, and no cut copy is left beside it; PrintScreen's picture, larger than the limit too, is
# logged as not written and leaves no file cut short under its name; the game plays on and ends in
# order, without saving over the file.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

# The data set's first-run settings with 999,000 bytes after their last field: about 1 MB, which
# the game reads whole, and past the limit of 900,000 bytes below.
first_run=$(find -L "$data/Textures" -maxdepth 1 -iname crete07.zvt | head -n 1)
[ -n "$first_run" ] || fail "the data set has no settings file"
settings="$work/Textures/crete07.ZVT"
{ cat "$first_run"; head -c 999000 /dev/zero | tr '\0' x; } >"$settings"
cp "$settings" "$work/damaged.ZVT"

# The game's own start-up is what must keep a write past the limit from ending it: the signal is
# put back to its default, whatever this script inherited, and every file the game writes is
# limited to 900,000 bytes.
game_launcher=(env --default-signal=XFSZ prlimit --fsize=900000)
start_game -F -M -W3
wait_for_window
wait_current_for Main 0.5 "the main menu did not come"
focus
line='Settings: Textures\\crete07.ZVT has 999000 bytes after its last field and cannot be kept aside; '
line+='the settings read before them are used and the settings of this run are not saved'
has_line "$line" || fail "no line '$line' in Console.RTF"
act 'xdotool key Print' has_line 'Screenshot: Shot0001.TGA could not be written' ||
  fail "PrintScreen was not logged as not written: $wait_why"
[ ! -e "$work/Shot0001.TGA" ] ||
  fail "a shot cut short is left as Shot0001.TGA ($(stat -c %s "$work/Shot0001.TGA") bytes)"
wait_frames 3
close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
cmp -s "$settings" "$work/damaged.ZVT" || fail "the damaged settings file was changed"
leftovers=$(find "$work/Textures" -maxdepth 1 -iname 'crete07.zvt?*')
[ -z "$leftovers" ] || fail "files beside the settings: $leftovers"
echo "PASS"
