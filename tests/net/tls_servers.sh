#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# HTTPS servers on loopback for the Windows TLS tests, which run under Wine
# and cannot start them themselves: OpenSSL's s_server, one per certificate,
# serving the files of DIR. "start DIR" makes a test authority and the
# certificates, starts the servers and writes "NAME PORT" lines to
# DIR/servers (the ports are the system's free ones); "stop DIR" ends them.
set -eu
action=$1
dir=$2

stop() {
  if [ -f "$dir/pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done < "$dir/pids"
    rm -f "$dir/pids"
  fi
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

stop
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

# A certificate for NAME signed by the authority ISSUER ("self" signs itself).
make_certificate() {
  out=$1 name=$2 issuer=$3 bits=${4:-2048}
  openssl genrsa -out "$out.key" "$bits" 2>/dev/null
  printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$name" > "$out.ext"
  if [ "$issuer" = self ]; then
    openssl req -x509 -new -key "$out.key" -subj "/CN=$name" -days 2 -extensions ext \
      -config /dev/stdin -out "$out.pem" <<CONF
[req]
distinguished_name=dn
[dn]
[ext]
subjectAltName=DNS:$name
CONF
  else
    openssl req -new -key "$out.key" -subj "/CN=$name" -out "$out.csr"
    openssl x509 -req -in "$out.csr" -CA "$issuer.pem" -CAkey "$issuer.key" -CAcreateserial \
      -days 2 -extfile "$out.ext" -out "$out.pem" 2>/dev/null
  fi
}

make_authority() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -subj "/CN=$2" -days 2 -out "$1.pem" 2>/dev/null
}

make_authority authority "Parlume Test Authority"
make_authority stranger "Unknown Test Authority"
make_certificate good localhost authority
make_certificate other_name example.org authority
make_certificate self_signed localhost self
make_certificate untrusted localhost stranger
make_certificate weak_key localhost authority 1024

# A body of many records: the letters a..z over and over, 100000 bytes,
# served whole with its length, as web servers send a file (-HTTP serves the
# answer as written). Without a length the body ends only at the server's
# goodbye: s_server then keeps the connection until the client says its own,
# and under Wine SChannel does not report the server's goodbye to the client.
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "%c", 97 + i % 26 }' > big.txt
{ printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %s\r\n\r\n' "$(wc -c < big.txt)"
  cat big.txt; } > big.http
# The same without its length, for bodies that a cut connection ends.
{ printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n'; cat big.txt; } > big-open.http

: > servers
for name in good other_name self_signed untrusted weak_key; do
  # The weak key needs the lowest security level to be served at all.
  openssl s_server -4 -accept 127.0.0.1:0 -cert "$name.pem" -key "$name.key" -HTTP \
    -cipher 'DEFAULT:@SECLEVEL=0' > "$name.log" 2>&1 < /dev/null &
  echo $! >> pids
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$name.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    cat "$name.log" >&2
    stop
    exit 1
  fi
  echo "$name $port" >> servers
done
