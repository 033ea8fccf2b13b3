#!/usr/bin/env bash
# Builds what is stale and runs the tests: the native build (ASan/UBSan), the x86-64
# Windows build (x64-tests) under wine64 and the 32-bit deliverables (i686-deliverables)
# under 32-bit Wine, the three suites at the same time. Each Windows suite has its own
# Wine prefix, display, temporary folder and network namespace (scripts/test_suite.sh);
# without network namespaces the Windows suites run one after the other.
# scripts/i386.sh lets 32-bit programs run first; a machine where they still cannot fails
# the run.
# usage: scripts/test.sh [--quick] [ctest arguments...]
#   --quick  the native suite and the x86-64 tests that need no window and no news server
# Extra arguments go to every ctest run (-R NAME runs the tests whose names match).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

quick=0
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
builds=(native-sanitizers x64-tests i686-deliverables)
[ "$quick" = 1 ] && builds=(native-sanitizers x64-tests)

for build in "${builds[@]}"; do
  [ -f "build/$build/build.ninja" ] || cmake --preset "$build" >/dev/null || exit 1
done
for build in "${builds[@]}"; do
  cmake --build --preset "$build" || exit 1
done

i386_ok=0
if [ "$quick" = 0 ]; then
  # 32-bit Wine needs 32-bit Linux programs to run (through QEMU where the kernel cannot).
  i386_note=$(bash scripts/i386.sh 2>&1)
  i386_ok=$?
  echo "$i386_note"
fi

# Each suite's CPU time, where a cgroup can count it (its daemons included).
cpu_root=/sys/fs/cgroup/cpuacct
cpu_group() {  # cpu_group BUILD: prints the cgroup to count BUILD's suite in, if any
  local g=$cpu_root/zn-test-$1
  [ -w "$cpu_root" ] || return 0
  { [ -d "$g" ] || mkdir "$g"; } 2>/dev/null && echo 0 > "$g/cpuacct.usage" 2>/dev/null && echo "$g"
}

isolated=0
unshare --net true 2>/dev/null && isolated=1
suite_args=()
[ "$quick" = 1 ] && suite_args=(--keep-prefix)

declare -A pid started group
run_suite() {  # run_suite BUILD ctest-args...: in the background, into its log
  local build=$1
  shift
  group[$build]=$(cpu_group "$build")
  started[$build]=$(date +%s)
  (
    [ -n "${group[$build]}" ] && echo $BASHPID > "${group[$build]}/cgroup.procs"
    if [ "$build" = native-sanitizers ]; then
      exec ctest --preset "$build" -j "$(nproc)" "$@" > "build/$build-ctest.log" 2>&1
    fi
    net=()
    [ "$isolated" = 1 ] && net=(unshare --net bash -c 'ip link set lo up && exec "$@"' suite)
    exec "${net[@]}" bash scripts/test_suite.sh "$build" "$@" > "build/$build-out.log" 2>&1
  ) &
  pid[$build]=$!
}

status=0
times=""
finish_suite() {  # finish_suite BUILD: waits for it, prints its output and its times
  local build=$1 rc cpu=""
  wait "${pid[$build]}"
  rc=$?
  [ "$rc" = 0 ] || status=1
  local out=build/$build-ctest.log
  [ "$build" != native-sanitizers ] && out=build/$build-out.log
  echo "==== $build"
  cat "$out"
  # Its output's last write is its end: another suite may have been waited for meanwhile.
  local wall=$(( $(stat -c %Y "$out") - started[$build] ))
  if [ -n "${group[$build]}" ]; then
    cpu=$(( $(cat "${group[$build]}/cpuacct.usage") / 1000000000 ))
    rmdir "${group[$build]}" 2>/dev/null
    cpu=", CPU $cpu s"
  fi
  times="$times; $build $wall s$cpu"
}

suites=()
for build in "${builds[@]}"; do
  [ "$build" = i686-deliverables ] && [ "$i386_ok" != 0 ] && continue
  args=("$@")
  if [ "$quick" = 1 ] && [ "$build" = x64-tests ]; then
    args=(-LE 'window|inn' "${args[@]}")
  fi
  [ "$build" = native-sanitizers ] || args=("${suite_args[@]}" "${args[@]}")
  run_suite "$build" "${args[@]}"
  suites+=("$build")
  # Without network namespaces, the Windows suites' news servers would share ports.
  if [ "$isolated" = 0 ] && [ "$build" = x64-tests ]; then
    finish_suite x64-tests
    suites=("${suites[@]/x64-tests}")
  fi
done
for build in "${suites[@]}"; do
  [ -n "$build" ] && finish_suite "$build"
done

failed=0; total=0
for build in "${builds[@]}"; do
  log=build/$build-ctest.log
  [ "$build" = i686-deliverables ] && [ "$i386_ok" != 0 ] && continue
  line=$(grep -Eo "[0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  if [ -z "$line" ]; then
    grep -q "No tests were found" "$log" || status=1
    continue
  fi
  failed=$((failed + ${line%% *})); total=$((total + ${line##* }))
done
echo
echo "times: ${times#; }"
if [ "$quick" = 0 ] && [ "$i386_ok" != 0 ]; then
  status=1
  echo "i686-deliverables: NOT RUN, so the deliverables were not tested: $i386_note"
fi
echo "all: $((total - failed)) passed, $failed failed"
exit $status
