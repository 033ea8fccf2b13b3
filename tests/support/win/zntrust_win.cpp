// Puts a test authority's certificate into (or takes it out of) the current user's trusted
// root store of the Wine prefix, as an administrator would with the certificate manager.
// usage: zntrust add|remove CERT.der   (exit 0 when done)
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zntrust add|remove CERT.der\n");
    return 2;
  }
  std::string der;
  if (FILE* f = std::fopen(argv[2], "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) der.append(buf, n);
    std::fclose(f);
  }
  PCCERT_CONTEXT cert = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()));
  if (!cert) {
    std::fprintf(stderr, "zntrust: %s is no DER certificate\n", argv[2]);
    return 1;
  }
  HCERTSTORE root = CertOpenSystemStoreA(0, "ROOT");
  if (!root) {
    std::fprintf(stderr, "zntrust: no ROOT store (%lu)\n", GetLastError());
    return 1;
  }
  bool ok;
  if (std::string(argv[1]) == "add") {
    ok = CertAddCertificateContextToStore(root, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  } else {
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    ok = !found || CertDeleteCertificateFromStore(found);
  }
  if (!ok) std::fprintf(stderr, "zntrust: %s failed (%lu)\n", argv[1], GetLastError());
  CertFreeCertificateContext(cert);
  CertCloseStore(root, 0);
  return ok ? 0 : 1;
}
