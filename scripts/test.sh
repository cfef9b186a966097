#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest, inside a private D-Bus
# session with an unlocked keyring and temporary home and XDG folders, so nothing touches the real user's.
#
# Before building, every tracked C++ file must be as clang-format makes it, and our own code builds with
# warnings as errors.
#
# After the tests, the sanitizer passes: the history's parallel decoder and the store that loads through it
# run under ThreadSanitizer (build-tsan); then test programs run a second time, built with AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan), where the first report (a leak of ours included) fails the test
# that made it. To fit CI's time on two cores that pass runs the programs that cover quitting, fetching and
# the stores; TAVRILON_SANITIZE_TESTS=all runs every program there, TAVRILON_SANITIZE_TESTS=0 skips both
# sanitizer passes. Extra arguments go to the plain and the AddressSanitizer ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRILON_WERROR=ON
cmake --build build --parallel

scratch=$(mktemp -d /tmp/tavrilon-ci-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
jobs=${TAVRILON_TEST_JOBS:-$(nproc)}

# run_tests NAME BUILD_FOLDER [ctest arguments...]: each pass gets home and XDG folders of its own. A test
# that fails is run once more: the tests that drive the real program under a window manager with synthetic
# keys can lose a key to the window manager's timing on a loaded machine; a fault fails both runs.
run_tests() {
  local home="$scratch/$1/home" runtime="$scratch/$1/runtime"
  mkdir -p "$home" "$runtime"
  chmod 700 "$runtime"
  HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" dbus-run-session -- bash -c '
    eval "$(printf tavrilon | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL TAVRILON_SECRET_SERVICE_REQUIRED=1
    exec ctest --test-dir "$0" --output-on-failure --timeout 180 --repeat until-pass:2 -j "$1" "${@:2}"
  ' "$2" "$jobs" "${@:3}"
}

run_tests plain "$root/build" "$@"

if [ "${TAVRILON_SANITIZE_TESTS:-1}" = 0 ]; then
  exit 0
fi

# The decoder splits the history among threads; the store's tests load through it, and its writer thread
# saves while the caller goes on changing the entries.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRILON_SANITIZE_THREAD=ON \
  -DTAVRILON_BUILD_BENCH=OFF
cmake --build build-tsan --parallel --target test_core_storage
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_tests threads "$root/build-tsan" \
  -R '^(EntriesFileDecoderTest|JSONEntryStoreTest|EntryStoreWriterTest)\.'

sanitized=(test_core_async test_core_clickup test_core_storage test_core_sync test_core_util test_app_shell test_app_repository test_app_sync
  test_app_settings test_app_settings_env test_app_services test_app_keyring test_app_accessibility test_app_support)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRILON_SANITIZE=ON \
  -DTAVRILON_BUILD_BENCH=OFF
# qmllint checks the QML files, not a program: the first pass ran it.
skip='^qmllint$'
if [ "${TAVRILON_SANITIZE_TESTS:-1}" = all ]; then
  cmake --build build-asan --parallel
else
  cmake --build build-asan --parallel --target "${sanitized[@]}"
  # The programs not built stand in CTest's list as <program>_NOT_BUILT.
  skip='^qmllint$|_NOT_BUILT$'
fi
# Qt is built without frame pointers: leak stacks are unwound the slow way, so that the suppressions (Qt's
# own caches only, see lsan.supp) match on whole stacks.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=30
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_tests sanitized "$root/build-asan" -E "$skip" "$@"
