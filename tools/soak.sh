#!/usr/bin/env bash
# The soak: the game for 10 000 frames of scripted play and the engine host with a busy scene,
# both from a sanitizer build; any sanitizer report or a failed exit fails it.
# Usage: tools/soak.sh BUILD_DIRECTORY (a build configured with -DQEN_SANITIZE=ON)
set -euo pipefail

build=$(cd "${1:?usage: tools/soak.sh BUILD_DIRECTORY}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

export LSAN_OPTIONS="suppressions=$root/tools/leak-suppressions.txt:print_suppressions=0:intercept_tls_get_addr=0"
export ASAN_OPTIONS="halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1"
export ALSOFT_DRIVERS=null # the sound runs, into nothing
FRAMES=10000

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
  echo "5010 key \` down"
  echo "5011 key \` up"
  type_text 5012 "qen(window)(width) = 1024;"
  echo "5070 key return down"
  echo "5071 key return up"
  echo "5080 key \` down"
  echo "5081 key \` up"
} > "$folder/game.replay"

start=$(date +%s)
echo "soak: the game, $FRAMES frames"
"$build/game/game" --fixed-dt 0.02 --frames "$FRAMES" --replay "$folder/game.replay" --trace 2> "$folder/game.log" \
  || { tail -50 "$folder/game.log"; echo "soak: the game failed"; exit 1; }
grep -q '^game: frame 10000 ' "$folder/game.log" || { tail -20 "$folder/game.log"; echo "soak: the game stopped early"; exit 1; }

# The host: a busy scene of boxes, sprites and particle fountains that never stop, lit and fogged.
{
  echo "qen(materials) = {(red, {(diffuse, {(r, 1), (g, 0.2), (b, 0.2), (a, 1)})})};"
  echo "qen(sprites) = {(green, {(billboard, true), (texture, {(width, 2), (height, 2), (defaultcolour, {(g, 1.0), (a, 1.0)})})})};"
  echo "qen(particles) = {(default, {(number, 1), (0, {(life, 0.5), (startsize, 0.2), (endsize, 0.05),"
  echo "  (startcolour, {(r, 1), (g, 1), (a, 1)}), (endcolour, {(r, 1), (a, 0)})})})};"
  echo "qen(fog) = {(enabled, true), (start, 5), (end, 60)};"
  echo "%define populate {"
  for ((i = 0; i < 60; ++i)); do
    echo "  qen(scenes)(cur)(instances)(primitives)(box$i) = {(x, $((i % 10 - 5))), (y, $((i / 10 - 3))), (z, -$((10 + i % 7))), (material, qen(materials)(red))};"
  done
  for ((i = 0; i < 30; ++i)); do
    echo "  qen(scenes)(cur)(instances)(sprites)(s$i) = {(sprite, qen(sprites)(green)), (x, $((i % 6 - 3))), (y, $((i / 6))), (z, -8), (width, 0.5), (height, 0.5)};"
  done
  for ((i = 0; i < 6; ++i)); do
    echo "  qen(scenes)(cur)(instances)(particles)(fountain$i) = {(x, $((i * 2 - 5))), (z, -12), (world, true), (rate, 300), (enabled, true)};"
  done
  echo "}"
  echo "qen(core)(macros)(populate)(trigger) = qen(running);"
} > "$folder/scene.tvs"
echo "soak: the engine host, $FRAMES frames"
"$build/tools/qen/qen" --fixed-dt 0.02 --frames "$FRAMES" "$folder/scene.tvs" 2> "$folder/host.log" \
  || { tail -50 "$folder/host.log"; echo "soak: the host failed"; exit 1; }
echo "soak: clean in $(( $(date +%s) - start )) s"
