#!/bin/sh
# Fetches the four interface typefaces (and their OFL licences) from npm and
# copies them into resources/fonts/ under the names the build embeds.
# Versions are pinned: the embedded byte sizes depend on the exact files.
set -eu

MONTSERRAT_VERSION=0.4.2
JOST_VERSION=0.4.2

here=$(cd "$(dirname "$0")" && pwd)
dest="$here/../resources/fonts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

npm install --silent --no-save --prefix "$work" \
    "@expo-google-fonts/montserrat@$MONTSERRAT_VERSION" \
    "@expo-google-fonts/jost@$JOST_VERSION"

pkg="$work/node_modules/@expo-google-fonts"
mkdir -p "$dest"
cp "$pkg/jost/900Black/Jost_900Black.ttf"             "$dest/JostBlack.ttf"
cp "$pkg/montserrat/700Bold/Montserrat_700Bold.ttf"     "$dest/MontserratBold.ttf"
cp "$pkg/montserrat/300Light/Montserrat_300Light.ttf"   "$dest/MontserratLight.ttf"
cp "$pkg/montserrat/500Medium/Montserrat_500Medium.ttf" "$dest/MontserratMedium.ttf"
cp "$pkg/jost/LICENSE_FONT"       "$dest/OFL-Jost.txt"
cp "$pkg/montserrat/LICENSE_FONT" "$dest/OFL-Montserrat.txt"
