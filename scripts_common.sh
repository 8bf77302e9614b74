# Shared by run.sh and test.sh: installs the Debian packages the build needs.
zemo_need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}
ZEMO_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libsdl2-dev libadplug-dev libfreetype-dev fonts-dejavu-core librsvg2-bin espeak-ng sox midicsv)
