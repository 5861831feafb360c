#!/bin/sh
# Runs console_browser_test.py with Debian's Python (whose websocket module
# scripts/bootstrap installs), or says why it cannot: a skip (77).
if [ ! -x /usr/bin/python3 ]; then
  echo "skipped: /usr/bin/python3 is not installed (scripts/bootstrap installs python3 and python3-websocket)"
  exit 77
fi
exec /usr/bin/python3 "$(dirname "$0")/console_browser_test.py" "$@"
