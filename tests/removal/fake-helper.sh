#!/bin/bash
# A helper that greets and then answers "removed" to every request without
# doing anything: the session must not believe it.
printf 'twinsift-helper 2\n'
while IFS= read -r -d '' verb && IFS= read -r -d '' path && IFS= read -r -d '' identity; do
  printf 'removed\0000\0\0000\0'
done
