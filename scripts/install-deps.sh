#!/usr/bin/env bash
# Installs every Debian package Belvaro needs to build, run and test. Safe to run again.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkgconf ccache
  qt6-base-dev qt6-qpa-plugins libqt6svg6
  libpoppler-qt6-dev libqpdf-dev libxlsxwriter-dev nlohmann-json3-dev libspdlog-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev llvm
  tesseract-ocr tesseract-ocr-deu tesseract-ocr-eng
  fonts-urw-base35 fonts-liberation2 fonts-noto-color-emoji fontconfig locales-all
  qt6-translations-l10n xdg-utils
  poppler-utils qpdf xvfb xauth unzip libreoffice-calc
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
