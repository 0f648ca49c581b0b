# Sourced by the front end's scripted tests: counting failures, skipping a case the
# machine cannot run, and polling for what a run in the background does.
failures=0

# Counts a failure and goes on, so that one run reports every case that fails.
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

# Exits 77, which ctest counts as skipped, saying why.
skip() {
  echo "SKIP: $1"
  exit 77
}

# Waits until a command succeeds; false after a minute (a guard against a hang, not a
# measure).
await() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -gt 1200 ] && return 1
    sleep 0.05
  done
}

# Ends the script: "all NAME cases passed", or the number of failures as its status.
finish() {
  [ "$failures" -eq 0 ] && echo "all $1 cases passed"
  exit "$failures"
}
