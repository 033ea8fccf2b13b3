#!/bin/bash
# Makes the certificates of the TLS tests in DIR (throw-away keys, made anew each run):
#   ca.pem ca.der       the tests' authority (ca.der: for the Windows certificate store)
#   good.pem            for "localhost", issued by the authority
#   other.pem           for "other.invalid" only, issued by the authority
#   expired.pem         for "localhost", issued by the authority, valid 2020-2021 only
#   untrusted.pem       for "localhost", issued by an authority nobody trusts
# with the key of each in NAME.key. usage: make-certs.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
q() { "$@" >/dev/null 2>&1 || { echo "make-certs: $* failed" >&2; "$@"; exit 1; }; }
mkca() {  # NAME CN
  q openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 \
    -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
}
mkca ca "Zennet Test Authority"
mkca rogue "Zennet Rogue Authority"
openssl x509 -in ca.pem -outform DER -out ca.der
cat > ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
database = $PWD/index.txt
new_certs_dir = $PWD/issued
serial = $PWD/serial
default_md = sha256
policy = any
copy_extensions = none
unique_subject = no
[ any ]
commonName = supplied
[ leaf ]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = \$ENV::ZN_SAN
CNF
mkdir -p issued
: > index.txt
echo 1000 > serial
leaf() {  # NAME CN SAN ISSUER START END
  q openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2"
  ZN_SAN=$3 q openssl ca -batch -config ca.cnf -extensions leaf -cert "$4.pem" \
    -keyfile "$4.key" -in "$1.csr" -out "$1.pem" -startdate "$5" -enddate "$6" -notext
}
now=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
later=$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)
leaf good localhost DNS:localhost ca "$now" "$later"
leaf other other.invalid DNS:other.invalid ca "$now" "$later"
leaf expired localhost DNS:localhost ca 20200101000000Z 20210101000000Z
leaf untrusted localhost DNS:localhost rogue "$now" "$later"
chmod 644 ./*.key ./*.pem
