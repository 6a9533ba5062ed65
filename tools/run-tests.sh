#!/bin/sh
# run-tests.sh PRESET...: runs the CTest set of each preset (win64 under Wine) and ends with one
# line that adds them up: "N passed, N failed".
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
passed=0
failed=0
status=0
for preset in "$@"; do
    log="build/$preset/ctest-summary.log"
    case $preset in
        win64) runner="cmake/with-wine.sh $root/build/win64/wineprefix" ;;
        *) runner="" ;;
    esac
    echo "== tests: $preset"
    # shellcheck disable=SC2086
    $runner ctest --preset "$preset" 2>&1 | tee "$log"
    # CTest's own exit status is lost in the pipe; its summary line tells.
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$line" ]; then
        echo "== $preset: no test summary (the run failed)"
        status=1
        continue
    fi
    total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    [ "$bad" -eq 0 ] || status=1
done
echo
echo "$passed passed, $failed failed"
exit $status
