# Sourced by the whole-program tests of the application: failing under the test's name, finding
# the program's processes, and waiting for the program to end by itself.
# Needs test_name, app (the program's Unix path) and pid (its process, "" when none) set.

fail() {
    echo "$test_name: $*" >&2
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    exit 1
}

# Processes of this very program file, by its Unix path or by the path Wine shows.
windows_path="Z:$(printf '%s' "$app" | tr '/' '\\')"
left() {
    ps -eo pid,args | grep -F -e "$app" -e "$windows_path" | grep -v -e grep -e "$test_name"
}

# ends_cleanly WHAT [SECONDS]: waits for the program to end by itself (30 s unless told), then
# for every process of it to go.
ends_cleanly() {
    for _ in $(seq 1 $((${2:-30} * 2))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end after $1"
    wait "$pid"
    rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with $rc after $1"
    pid=""
    for _ in $(seq 1 20); do
        [ -z "$(left)" ] && break
        sleep 0.5
    done
    [ -z "$(left)" ] || fail "a process of the program is left after $1: $(left)"
}
