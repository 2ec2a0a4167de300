#!/bin/bash
# A helper that greets and then answers "ok" to every request without doing
# anything: the session must not believe it.
printf 'twinsift-helper 1\n'
while IFS= read -r -d '' verb && IFS= read -r -d '' path; do
  printf 'ok\n'
done
