#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: only packages that dpkg does not report as installed are fetched.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # platform stand-ins
  nlohmann-json3-dev libplist-dev libssl-dev libicu-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev
  libcurl4-openssl-dev  # the image download cache (platform/net)
  libavformat-dev libavcodec-dev libswresample-dev  # movies and audio (platform/media)
  fonts-clear-sans fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  # engine libraries
  libzstd-dev liblz4-dev libsnappy-dev libstb-dev libsqlite3-dev
  libminizip-dev zlib1g-dev libmsgpack-dev
  libdeflate-dev libisal-dev  # the layer PNG writer's checksums and deflate (raster/)
  libflatbuffers-dev flatbuffers-compiler libenet-dev
  libnanomsg-dev nanomsg-utils libturbojpeg0-dev  # the live stream (live/) and its tests
  # tools the tests check outputs with
  python3 python3-pil python3-numpy python3-scipy python3-zstandard python3-lz4 pngcheck sqlite3 unzip
  python3-enet  # the rogue session peer speaks ENet from Python
  python3-msgpack python3-psd-tools python3-snappy
  strace  # the autosave's order of writes and flushes, seen from outside
  imagemagick  # a second reader of PSD layer names
  zip giflib-tools gifsicle  # zip members and animated GIFs checked by outside tools
  ffmpeg  # ffprobe checks movies and audio; the movie writer's benchmark reference
  openssl  # a certificate for the TLS front of the fake community service
  libmypaint-dev  # the stamp brush benchmark's reference
  libswscale-dev libpixman-1-dev  # the canvas pictures benchmark's references
  libvips-dev  # the layer filters benchmark's reference
  libimagequant-dev  # the palette benchmark's reference
  libgtk-4-dev xvfb xdotool python3-xlib  # the desktop window (platform/uikit) and its test under Xvfb
  libmicrohttpd-dev libavahi-client-dev  # the web share's server and its service publishing (platform/net)
  curl avahi-daemon avahi-utils dbus  # the web share's tests: a browser, the mDNS daemon and avahi-browse
  coreutils findutils mawk  # find, du, stat, df and awk check the usage page's figures
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then missing+=("$p"); fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
