#!/bin/sh
# A throw-away self-signed code-signing certificate and its key in FOLDER,
# for a package run whose signatures are then checked against it.
set -eu
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Brolo package test" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$folder/key.pem" -out "$folder/cert.pem" 2>/dev/null
