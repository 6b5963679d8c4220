#!/bin/sh
# Makes the signature tests' fixtures in DIR from the small PE module SOURCE:
# a test CA, code-signing certificates (a valid one, an expired one, one from
# a second CA), a time-stamping authority, and signed copies of SOURCE.
# Usage: make_fixtures.sh DIR SOURCE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
src=$2
cd "$dir"

cat > ca.cnf <<'CNF'
[ca]
default_ca = testca
[testca]
dir = .
database = $dir/index.txt
new_certs_dir = $dir
serial = $dir/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
organizationName = optional
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[v3_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[v3_code]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[v3_tsa]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[v3_server]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

ossl() { openssl "$@" >/dev/null 2>&1 || { echo "openssl $*" >&2; openssl "$@"; }; }

# ca NAME SUBJECT START END EXT [ISSUER]: a key and a certificate NAME.pem
# from ISSUER (self-signed without one), valid from START to END.
cert() {
  name=$1 subj=$2 start=$3 end=$4 ext=$5 issuer=${6:-}
  : > index.txt
  [ -f serial ] || echo 1000 > serial
  ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$name.key"
  ossl req -new -config ca.cnf -key "$name.key" -subj "$subj" -out "$name.csr"
  if [ -z "$issuer" ]; then
    ossl ca -batch -config ca.cnf -selfsign -keyfile "$name.key" -cert /dev/null -in "$name.csr" \
      -startdate "$start" -enddate "$end" -extensions "$ext" -out "$name.pem" -notext
  else
    ossl ca -batch -config ca.cnf -keyfile "$issuer.key" -cert "$issuer.pem" -in "$name.csr" \
      -startdate "$start" -enddate "$end" -extensions "$ext" -out "$name.pem" -notext
  fi
}

cert ca "/CN=Dravinel Test CA" 20190101000000Z 20491231000000Z v3_ca
cert other-ca "/CN=Other Test CA" 20190101000000Z 20491231000000Z v3_ca
cert signer "/O=Test Makers/CN=Test Code Signer" 20190101000000Z 20491231000000Z v3_code ca
cert expired "/CN=Expired Code Signer" 20190101000000Z 20210101000000Z v3_code ca
cert stranger "/CN=Stranger Code Signer" 20190101000000Z 20491231000000Z v3_code other-ca
cert tsa "/CN=Test Time Stamping Authority" 20190101000000Z 20491231000000Z v3_tsa ca
cert server "/CN=Not A Code Signer" 20190101000000Z 20491231000000Z v3_server ca
cat tsa.pem ca.pem > tsa-chain.pem

# A time inside the expired certificate's validity (2020-06-01).
then=1590969600
sign() {
  out=$1
  shift
  osslsigncode sign "$@" -in "$src" -out "$out" >/dev/null
}
cp "$src" unsigned.dll
sign sha256.dll -certs signer.pem -key signer.key -h sha256
sign sha1.dll -certs signer.pem -key signer.key -h sha1
osslsigncode sign -certs signer.pem -key signer.key -h sha256 -nest -in sha1.dll -out nested.dll >/dev/null
sign timestamped.dll -certs signer.pem -key signer.key -h sha256 -TSA-certs tsa-chain.pem -TSA-key tsa.key
sign expired-ts.dll -certs expired.pem -key expired.key -h sha256 -time $then \
  -TSA-certs tsa-chain.pem -TSA-key tsa.key -TSA-time $then
sign expired.dll -certs expired.pem -key expired.key -h sha256 -time $then
sign stranger.dll -certs stranger.pem -key stranger.key -h sha256
sign server.dll -certs server.pem -key server.key -h sha256
# The older timestamp, a counter-signature made at the same time, added to the
# expired signer's signature; and one whose digest belongs to other bytes,
# which osslsigncode attaches but reports as failing.
osslsigncode extract-signature -in expired.dll -out expired.p7 >/dev/null
python3 "$here/add_countersignature.py" expired.p7 tsa.pem tsa.key $then sha1 legacy-ts.p7
python3 "$here/add_countersignature.py" expired.p7 tsa.pem tsa.key $then sha1 mismatched-ts.p7 mismatched
attach() {
  osslsigncode attach-signature -sigin "$1.p7" -CAfile ca.pem -TSA-CAfile ca.pem -in "$src" -out "$1.dll" >/dev/null 2>&1
}
attach legacy-ts
attach mismatched-ts || [ -s mismatched-ts.dll ]
