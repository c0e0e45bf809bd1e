#!/usr/bin/env bash
# Installs an outside analysis tool where tarvel looks for it, ~/.tarvel-tools/TOOL, in a Python
# environment of its own (about 1 GB for demucs with its model, 300 MB for basic-pitch):
#   scripts/install-analysis-tools.sh demucs        stems for tarvel separate and tarvel listen
#   scripts/install-analysis-tools.sh basic-pitch   chords and layered parts for tarvel transcribe --poly
set -euo pipefail
tool="${1:-}"
case "$tool" in
  demucs) packages=(torch==2.5.1 torchaudio==2.5.1 demucs soundfile) ;;
  basic-pitch) packages=(basic-pitch 'setuptools<80') ;;
  *)
    echo "usage: $0 demucs|basic-pitch" >&2
    exit 2
    ;;
esac
if ! command -v uv >/dev/null 2>&1; then
  command -v pipx >/dev/null 2>&1 || { echo "Install pipx first (apt-get install pipx)" >&2; exit 1; }
  pipx install uv
  export PATH="$HOME/.local/bin:$PATH"
fi
venv="$HOME/.tarvel-tools/$tool"
uv venv --python 3.11 "$venv"
uv pip install --python "$venv/bin/python" "${packages[@]}"
echo "Installed $tool in $venv; tarvel finds it there." >&2
