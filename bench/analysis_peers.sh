#!/usr/bin/env bash
# analyze and spectrogram against their peers on a 70 s and a 10 min render of example 0, at
# 48 and 44.1 kHz: best wall time of RUNS runs and peak memory, with the ratio to the peers
# (analyze: ffmpeg -af ebur128 then aubio tempo, run in turn; spectrogram: sox spectrogram), in wall
# and in CPU seconds.
# Also the render's peak memory for 1 and 16 passes.
# Usage: bench/analysis_peers.sh [path/to/tarvel] [workdir]   (needs sox, ffmpeg, aubio-tools)
# RENDER=0 leaves out the render rows (several minutes).
set -euo pipefail
tarvel=${1:-build/release/bin/tarvel}
work=${2:-/tmp/tarvel-analysis-peers}
runs=${RUNS:-3}
mkdir -p "$work"
for tool in sox ffmpeg aubio /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install -y sox ffmpeg aubio-tools time)"; exit 2; }
done

# Best wall seconds, largest peak KB and best CPU seconds (user + system) of `runs` runs of a
# command. On a loaded machine the CPU ratio is the one to read: the wall time waits for a core.
measure() {
  local best="" peak=0 cpu="" line t kb c
  for _ in $(seq "$runs"); do
    line=$(/usr/bin/time -f "%e %M %U %S" "$@" 2>&1 >/dev/null | tail -n 1)
    read -r t kb u s <<<"$line"
    c=$(awk "BEGIN{print $u + $s}")
    if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    if [[ -z $cpu ]] || awk "BEGIN{exit !($c < $cpu)}"; then cpu=$c; fi
    ((kb > peak)) && peak=$kb
  done
  echo "$best $peak $cpu"
}

cd "$work"
[[ -f song.tarvel ]] || "$tarvel" project new song.tarvel --example 0 --force >/dev/null
[[ -f 70s.wav ]] || "$tarvel" render song.tarvel 70s.wav --force >/dev/null
if [[ ! -f 10min.wav ]]; then
  "$tarvel" render song.tarvel long.wav --loops 9 --force >/dev/null
  sox long.wav 10min.wav trim 0 600
  rm -f long.wav
fi
for f in 70s 10min; do [[ -f ${f}_44k.wav ]] || sox -V1 "$f.wav" -r 44100 "${f}_44k.wav"; done

printf '%-26s %9s %9s %9s %9s %9s %9s %9s\n' "" "seconds" "MiB" "peer s" "ratio" "cpu s" "peer cpu" "cpu ratio"
row() {  # name, our "s kb cpu", peer "s cpu"
  local ours=($1) name=$2 peer=($3)
  printf '%-26s %9.2f %9.0f %9.2f %9.2f %9.2f %9.2f %9.2f\n' "$name" "${ours[0]}" "$((ours[1] / 1024))" "${peer[0]}" \
    "$(awk "BEGIN{print ${ours[0]} / ${peer[0]}}")" "${ours[2]}" "${peer[1]}" "$(awk "BEGIN{print ${ours[2]} / ${peer[1]}}")"
}
for f in 70s 10min; do
  ebu=($(measure ffmpeg -nostdin -hide_banner -nostats -i "$f.wav" -af ebur128 -f null -))
  aub=($(measure aubio tempo "$f.wav"))
  peers="$(awk "BEGIN{print ${ebu[0]} + ${aub[0]}, ${ebu[2]} + ${aub[2]}}")"
  row "$(measure "$tarvel" analyze "$f.wav")" "analyze $f 48k" "$peers"
  row "$(measure "$tarvel" analyze "${f}_44k.wav")" "analyze $f 44.1k" "$peers"
  sx=($(measure sox "$f.wav" -n spectrogram -o sox.png))
  row "$(measure "$tarvel" spectrogram "$f.wav" --out ours.png)" "spectrogram $f" "${sx[0]} ${sx[2]}"
done
[[ ${RENDER:-1} == 0 ]] && exit 0
one=($(measure "$tarvel" render song.tarvel r1.wav --force))
sixteen=($(RUNS=1 measure "$tarvel" render song.tarvel r16.wav --loops 16 --force))
echo "render 1 pass: ${one[0]} s, $((one[1] / 1024)) MiB; 16 passes: ${sixteen[0]} s, $((sixteen[1] / 1024)) MiB;" \
  "memory ratio $(awk "BEGIN{printf \"%.2f\", ${sixteen[1]} / ${one[1]}}")"
