#!/bin/sh
# Signs Windows programs in place (Authenticode, by osslsigncode) with the
# certificate SIGN_CERT and its key SIGN_KEY (PEM or DER; SIGN_PASS if the
# key has a password). Without them the files stay unsigned, and it says so.
set -eu
if [ -z "${SIGN_CERT:-}" ] && [ -z "${SIGN_KEY:-}" ]; then
  for file; do
    echo "not signed (no SIGN_CERT and SIGN_KEY given): $file"
  done
  exit 0
fi
if [ -z "${SIGN_CERT:-}" ] || [ -z "${SIGN_KEY:-}" ]; then
  echo "sign.sh: SIGN_CERT and SIGN_KEY are given together" >&2
  exit 2
fi
for file; do
  # Written beside it and renamed over it only once signed whole.
  signed="$file.signed-copy"
  rm -f "$signed"
  osslsigncode sign -certs "$SIGN_CERT" -key "$SIGN_KEY" ${SIGN_PASS:+-pass "$SIGN_PASS"} \
    -n Brolo -h sha256 -in "$file" -out "$signed" >/dev/null
  mv "$signed" "$file"
  echo "signed: $file"
done
