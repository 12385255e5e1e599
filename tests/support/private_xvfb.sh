# Sourced by the test scripts that need an X server of their own.
#
#   start_private_xvfb FIRST LAST WORK
#
# Starts Xvfb at the first free display number from FIRST to LAST, numbers well away from 0 (which
# programs without a display fall back to) and from the ranges other tests take. On success it
# sets `server` to the server's process (for the caller's cleanup to stop), exports DISPLAY and
# returns 0; otherwise `server` is empty and it returns 1. WORK is a folder for its ready file.
start_private_xvfb() {
  local first=$1 last=$2 work=$3 number
  server=
  for number in $(seq "$first" "$last"); do
    [ -e "/tmp/.X$number-lock" ] && continue
    rm -f "$work/xvfb-ready"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/xvfb-ready" > /dev/null 2>&1 &
    server=$!
    for _ in $(seq 100); do
      [ -s "$work/xvfb-ready" ] && break
      kill -0 "$server" 2> /dev/null || break
      sleep 0.1
    done
    if [ -s "$work/xvfb-ready" ]; then
      export DISPLAY=":$number"
      return 0
    fi
    kill "$server" 2> /dev/null || true
    server=
  done
  return 1
}
