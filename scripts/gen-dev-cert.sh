#!/bin/sh
# Usage: scripts/gen-dev-cert.sh OUT_DIR
#
# Makes the self-signed development certificate for the loopback web app
# (OUT_DIR/dev-cert.pem and OUT_DIR/dev-key.pem) unless both are already
# there. A test build compiles dev-cert.pem in through the CMake cache
# variable VELVINOR_DEV_CERTIFICATE; the fixture server serves with the pair.
#
# Keeping an existing pair matters: the program pins the exact certificate it
# was built with, so regenerating it behind a build's back would make every
# load of that build fail TLS.
set -eu

if [ "$#" -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 OUT_DIR" >&2
    exit 2
fi

out_dir=$1
cert="$out_dir/dev-cert.pem"
key="$out_dir/dev-key.pem"

if [ -s "$cert" ] && [ -s "$key" ]; then
    exit 0
fi
if [ -e "$cert" ] || [ -e "$key" ]; then
    # Half a pair cannot be trusted to match; start over.
    rm -f "$cert" "$key"
fi

command -v openssl >/dev/null 2>&1 || {
    echo "$0: openssl is not installed (apt-get install openssl)" >&2
    exit 1
}

mkdir -p "$out_dir"
tmp_dir=$(mktemp -d "$out_dir/.dev-cert.XXXXXX")
trap 'rm -rf "$tmp_dir"' EXIT INT TERM

# 825 days is the longest validity that strict TLS clients still accept for
# a leaf certificate. The names cover both loopback spellings; the program
# trusts the certificate only for the host of its base address, so another
# spelling still fails TLS there, which the tests rely on.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 \
    -days 825 \
    -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -addext "keyUsage=critical,digitalSignature,keyEncipherment" \
    -addext "extendedKeyUsage=serverAuth" \
    -keyout "$tmp_dir/dev-key.pem" \
    -out "$tmp_dir/dev-cert.pem" \
    >"$tmp_dir/openssl.log" 2>&1 || {
        cat "$tmp_dir/openssl.log" >&2
        exit 1
    }

chmod 600 "$tmp_dir/dev-key.pem"
chmod 644 "$tmp_dir/dev-cert.pem"
# Key first: a reader that sees the certificate can count on the key.
mv "$tmp_dir/dev-key.pem" "$key"
mv "$tmp_dir/dev-cert.pem" "$cert"
