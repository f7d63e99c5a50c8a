#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, installs it into ~/.vst3 and renders a test
# signal through it with the command-line host, so you can hear and see it work.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/build.sh

bundle=build/Vantorelli_artefacts/Release/VST3/Vantorelli.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vantorelli.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Vantorelli.vst3"

if [ -x build/tools/render/vantorelli-render ]; then
    build/tools/render/vantorelli-render --plugin "$HOME/.vst3/Vantorelli.vst3" \
        --set Drive=60 --set ClipMode=Tube --set Oversampling=HQ --out build/demo-render.wav
    echo "Rendered build/demo-render.wav"
fi
