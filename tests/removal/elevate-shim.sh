#!/bin/sh
# Stands in for pkexec in the tests: starts the helper it is given. When the
# caller kept CAP_SETUID for it (a setpriv'd test child) or is root, the
# helper runs as root, as pkexec would run it.
#   TWINSIFT_SHIM_REFUSE=1   end like a dismissed password dialog (126)
#   TWINSIFT_SHIM_MARK=FILE  record each start in FILE
[ -n "$TWINSIFT_SHIM_MARK" ] && echo started >>"$TWINSIFT_SHIM_MARK"
[ -n "$TWINSIFT_SHIM_REFUSE" ] && exit 126
if setpriv --reuid=0 --regid=0 --clear-groups true 2>&-; then
  exec setpriv --reuid=0 --regid=0 --clear-groups -- "$@"
fi
exec "$@"
