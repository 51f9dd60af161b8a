#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

/// A self-signed certificate for 127.0.0.1 and localhost, made fresh for a test, with its private key. It is its
/// own authority, so a client that is told to trust it (SSL_CERT_FILE) accepts it, and any other refuses it.
struct TestCertificate {
    std::string CertificatePem;
    std::string KeyPem;

    static TestCertificate Make();
    /// Writes the certificate alone, as a trust store, and gives its path.
    std::filesystem::path WriteCertificate(const std::filesystem::path& folder) const;
    /// A TLS server context (OpenSSL's SSL_CTX) that presents this certificate, freed with its last copy. Throws
    /// when the certificate does not load.
    std::shared_ptr<void> ServerContext() const;
};

} // namespace testing_support
