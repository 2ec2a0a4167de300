#!/bin/sh
# Stands in for pkexec where it will not ask for a password: it writes what
# pkexec writes then (TWINSIFT_SHIM_SAYS) on standard error and ends with
# 127, as pkexec does (without an authentication agent, without polkit).
echo "$TWINSIFT_SHIM_SAYS" >&2
exit 127
