#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace testserver {

// A certificate authority made at start-up and one server certificate it signed for the loopback
// addresses (127.0.0.1, ::1, localhost). Only the authority's certificate is written to disk (ca.pem in
// a private temporary folder, removed with the object), for clients to trust; keys stay in memory.
class Certificates {
public:
    // Throws std::runtime_error when OpenSSL fails or the folder cannot be written.
    Certificates();
    ~Certificates();
    Certificates(const Certificates&) = delete;
    Certificates& operator=(const Certificates&) = delete;

    const std::filesystem::path& caFile() const { return caPath; }
    X509* serverCertificate() const { return serverCert.get(); }
    EVP_PKEY* serverKey() const { return serverPkey.get(); }

private:
    struct X509Free {
        void operator()(X509* x) const { X509_free(x); }
    };
    struct PkeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };

    std::unique_ptr<EVP_PKEY, PkeyFree> caKey, serverPkey;
    std::unique_ptr<X509, X509Free> caCert, serverCert;
    std::filesystem::path folder, caPath;
};

}  // namespace testserver
