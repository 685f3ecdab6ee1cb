/*
 * Makes a fresh P-256 authority and a server certificate signed by it, then saves the authority's
 * certificate as PEM in a new temporary folder. The constructor works in dependency order: the
 * authority's key and certificate come first, because the server certificate takes its issuer
 * name, key identifier and signature from them. The checked OpenSSL and file errors end in one
 * exception type, and the destructor removes the folder.
 */
#include "testserver/Certificates.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace testserver {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("test certificates: ") + what);
}

EVP_PKEY* newKey() {
    EVP_PKEY* k = EVP_EC_gen("P-256");
    if (!k) fail("key generation");
    return k;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extension text is resolved against these two certificates: "hash" reads the subject's
    // public key and "keyid" the issuer's key identifier, so both must be set before.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) fail("extension");
    // Position -1 appends. The certificate takes a copy, so ext is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa) {
    X509* cert = X509_new();
    if (!cert) fail("certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the serial needs no leading zero byte in DER and stays within 16
    // bytes; 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Local test servers"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Without an issuer the certificate signs itself, so its subject name must be complete before
    // it is copied as the issuer name.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    if (X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) == 0) fail("signing");
    return cert;
}

}  // namespace

Certificates::Certificates() {
    caKey.reset(newKey());
    caCert.reset(newCertificate(caKey.get(), "Local test CA", nullptr, nullptr, true));
    serverPkey.reset(newKey());
    serverCert.reset(newCertificate(serverPkey.get(), "localhost", caCert.get(), caKey.get(), false));

    std::string tmpl = (std::filesystem::temp_directory_path() / "testserver-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) fail("temporary folder");
    folder = buf.data();
    caPath = folder / "ca.pem";
    FILE* f = std::fopen(caPath.c_str(), "wb");
    if (!f) fail("writing ca.pem");
    const bool ok = PEM_write_X509(f, caCert.get()) == 1;
    // fclose runs first so that the file is closed even after a failed write; it also reports
    // errors that show only when buffered bytes are flushed.
    if (std::fclose(f) != 0 || !ok) fail("writing ca.pem");
}

Certificates::~Certificates() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace testserver
