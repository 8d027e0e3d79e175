#!/usr/bin/env bash
# The soak: the game for 10 000 frames of scripted play, its window made again half way at
# another size, and the engine host with a busy, fogged scene, both from a sanitizer build. Any
# sanitizer report or a failed exit fails it, and so does a run that did not do what it set out
# to: a game window that kept its size, a host scene without its boxes, sprites and particle
# systems, a last frame of one colour, a frame that fog did not tint.
# Usage: tools/soak.sh BUILD_DIRECTORY (a build configured with -DQEN_SANITIZE=ON)
# SOAK_FRAMES=N runs N frames of each instead (at least 1000: the window is made again half way).
set -euo pipefail

build=$(cd "${1:?usage: tools/soak.sh BUILD_DIRECTORY}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

export LSAN_OPTIONS="suppressions=$root/tools/leak-suppressions.txt:print_suppressions=0:intercept_tls_get_addr=0"
export ASAN_OPTIONS="halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1"
export ALSOFT_DRIVERS=null # the sound runs, into nothing
FRAMES=${SOAK_FRAMES:-10000}
[ "$FRAMES" -ge 1000 ] || { echo "soak: SOAK_FRAMES must be at least 1000"; exit 2; }
HALF=$((FRAMES / 2))
# The size the game's window is made again at: one of the sizes the game's start-up script
# allows (qen(window)(resolutions)).
NEW_WIDTH=1024 NEW_HEIGHT=768

# Fails the soak with a message.
fail() {
  echo "soak: $*"
  exit 1
}

# "WIDTH HEIGHT" of a PNG file.
png_size() { identify -format '%w %h' "$1"; }

# How many pixels of a PNG file meet an fx condition on r, g and b (0..1).
pixels_where() { convert "$1" -fx "$2" -format '%[fx:round(mean*w*h)]' info:; }

# A picture of one colour is a frame that drew nothing.
check_not_blank() {
  local colours
  colours=$(identify -format '%k' "$1")
  [ "$colours" -gt 1 ] || fail "$2: the last frame is of one colour"
}

# Replay lines that type text into the console, one key a frame from frame $1; a capital or a
# shifted character is typed with shift held.
type_text() {
  local frame=$1 text=$2 i c key shift
  for ((i = 0; i < ${#text}; ++i)); do
    c=${text:i:1}
    shift=
    case "$c" in
      '(') key=9 shift=1 ;;
      ')') key=0 shift=1 ;;
      ' ') key=space ;;
      *) key=$c ;;
    esac
    [ -n "$shift" ] && echo "$frame key shift down"
    echo "$frame key $key down"
    echo "$((frame + 1)) key $key up"
    [ -n "$shift" ] && echo "$((frame + 1)) key shift up"
    frame=$((frame + 2))
  done
}

# The game: leave the menu, then rounds of running right and jumping, and running left off the
# first gear to fall to a death; half way through the window is made again at another size
# through the console.
{
  echo "20 key space down"
  echo "21 key space up"
  for ((round = 100; round + 400 < FRAMES; round += 400)); do
    echo "$round key right down"
    echo "$((round + 120)) key up down"
    echo "$((round + 125)) key up up"
    echo "$((round + 200)) key up down"
    echo "$((round + 205)) key up up"
    echo "$((round + 250)) key right up"
    echo "$((round + 260)) key left down"
    echo "$((round + 390)) key left up"
  done
  # Width and height on one line: the window is made again once both are set.
  echo "$HALF key \` down"
  echo "$((HALF + 1)) key \` up"
  line="qen(window)(width) = $NEW_WIDTH; qen(window)(height) = $NEW_HEIGHT;"
  type_text $((HALF + 2)) "$line"
  enter=$((HALF + 2 + 2 * ${#line} + 2))
  echo "$enter key return down"
  echo "$((enter + 1)) key return up"
  echo "$((enter + 10)) key \` down"
  echo "$((enter + 11)) key \` up"
} > "$folder/game.replay"

start=$(date +%s)
echo "soak: the game, $FRAMES frames"
"$build/game/game" --fixed-dt 0.02 --frames "$FRAMES" --replay "$folder/game.replay" --trace --echo \
  --screenshot "$folder/game.png" 2> "$folder/game.log" \
  || { tail -50 "$folder/game.log"; fail "the game failed"; }
grep -q "^game: frame $FRAMES " "$folder/game.log" || { tail -20 "$folder/game.log"; fail "the game stopped early"; }
# The width is set first, so the size on the way (NEW_WIDTHx600) is refused in passing; the
# whole new size must not be.
if grep -q "Invalid resolution ${NEW_WIDTH}x$NEW_HEIGHT" "$folder/game.log"; then
  fail "the game's window was not made again: ${NEW_WIDTH}x$NEW_HEIGHT was refused"
fi
[ "$(png_size "$folder/game.png")" = "$NEW_WIDTH $NEW_HEIGHT" ] \
  || fail "the game's window was not made again at ${NEW_WIDTH}x$NEW_HEIGHT: its last frame is $(png_size "$folder/game.png")"
check_not_blank "$folder/game.png" "the game"

# The host: a busy scene of red boxes, green sprites and particle fountains that never stop, lit,
# in blue fog from 2 units away, set up before the first frame. Frame 1 is also drawn by the
# trace: it counts the instances drawn.
BOXES=60 SPRITES=30 FOUNTAINS=6
{
  echo "qen(materials) = {(red, {(diffuse, {(r, 1), (g, 0), (b, 0), (a, 1)})})};"
  echo "qen(sprites) = {(green, {(billboard, true), (texture, {(width, 2), (height, 2), (defaultcolour, {(g, 1.0), (a, 1.0)})})})};"
  echo "qen(particles) = {(default, {(number, 1), (0, {(life, 0.5), (startsize, 0.2), (endsize, 0.05),"
  echo "  (startcolour, {(r, 1), (g, 1), (a, 1)}), (endcolour, {(r, 1), (a, 0)})})})};"
  echo "qen(atmosphere) = {(enabled, true), (start, 2), (distance, 30), (colour, {(r, 0), (g, 0), (b, 1), (a, 1)})};"
  echo "qen(lighting) = {(enabled, true)};"
  echo "qen(scenes)(cur)(instances)(lights) = {(sun, {(enabled, true), (directional, true), (x, 0), (y, 0), (z, 1),"
  echo "  (diffuse, {(r, 1), (g, 1), (b, 1), (a, 1)})})};"
  echo "qen(scenes)(cur)(instances)(primitives) = {"
  for ((i = 0; i < BOXES; ++i)); do
    echo "  (box$i, {(x, $((i % 10 - 5))), (y, $((i / 10 - 3))), (z, -$((10 + i % 7))), (material, qen(materials)(red))})$([ $i -lt $((BOXES - 1)) ] && echo ,)"
  done
  echo "};"
  echo "qen(scenes)(cur)(instances)(sprites) = {"
  for ((i = 0; i < SPRITES; ++i)); do
    echo "  (s$i, {(sprite, qen(sprites)(green)), (x, $((i % 6 - 3))), (y, $((i / 6))), (z, -8), (width, 0.5), (height, 0.5)})$([ $i -lt $((SPRITES - 1)) ] && echo ,)"
  done
  echo "};"
  echo "qen(scenes)(cur)(instances)(particles) = {"
  for ((i = 0; i < FOUNTAINS; ++i)); do
    echo "  (fountain$i, {(x, $((i * 2 - 5))), (z, -12), (world, true), (rate, 300), (enabled, true)})$([ $i -lt $((FOUNTAINS - 1)) ] && echo ,)"
  done
  echo "};"
} > "$folder/scene.tvs"
echo "soak: the engine host, $FRAMES frames"
"$build/tools/qen/qen" --fixed-dt 0.02 --frames "$FRAMES" --trace --echo --screenshot "$folder/host.png" \
  "$folder/scene.tvs" 2> "$folder/host.log" \
  || { tail -50 "$folder/host.log"; fail "the host failed"; }
expected=$((1 + BOXES + SPRITES + FOUNTAINS)) # the light too
for frame in 1 "$FRAMES"; do
  drawn=$(sed -n "s/^qen: frame $frame .* instances \([0-9]*\): draw$/\1/p" "$folder/host.log" | head -1)
  [ "$drawn" = "$expected" ] || { grep -i 'err\|war' "$folder/host.log" | head; fail "the host drew ${drawn:-no} instances in frame $frame, not $expected"; }
done
check_not_blank "$folder/host.png" "the host"
# Lit red boxes, green sprites, and boxes tinted blue by the fog.
[ "$(pixels_where "$folder/host.png" 'r>0.3 && g<0.2')" -gt 0 ] || fail "the host's last frame shows no red box"
[ "$(pixels_where "$folder/host.png" 'g>0.3 && r<0.2')" -gt 0 ] || fail "the host's last frame shows no green sprite"
[ "$(pixels_where "$folder/host.png" 'r>0.2 && b>0.2 && g<0.2')" -gt 0 ] || fail "the host's boxes are not fogged"
echo "soak: clean in $(( $(date +%s) - start )) s"
