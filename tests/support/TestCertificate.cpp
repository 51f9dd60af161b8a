/*
 * Builds a self-signed P-256 certificate in memory with OpenSSL and turns it into a trust file or
 * a server context. Make fills in the fields, signs last and keeps only PEM text, so the result is
 * plain strings that can be copied freely. WriteCertificate writes one of those strings out, and
 * ServerContext parses both again for each context. Failures that Require checks become
 * exceptions.
 */
#include "support/TestCertificate.h"

#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace testing_support {

namespace {

// Used on both sides of the present: the certificate is valid from a day ago until a day ahead, so
// small clock differences do not matter.
constexpr long ValidSeconds = 24L * 60 * 60;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject, because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
}

// Runs a PEM writer against a memory BIO and copies the bytes out before the BIO, which owns them,
// is freed.
template <class Write>
std::string ToPem(Write write)
{
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    Require(bio && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

TestCertificate TestCertificate::Make()
{
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "key");
    const std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    X509* cert = certificate.get();
    // X.509 counts versions from zero, so 2 means v3, the version that allows extensions.
    Require(X509_set_version(cert, 2) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -ValidSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), ValidSeconds);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // The name is copied, so the subject has to be complete before it becomes the issuer too.
    X509_set_issuer_name(cert, name);
    AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The identifier is a hash of the public key, so the key has to be set before this.
    AddExtension(cert, NID_subject_key_identifier, "hash");
    // The signature covers all the fields above; a field changed after this line would make it
    // invalid.
    Require(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signature");

    TestCertificate made;
    made.CertificatePem = ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
    // No cipher is given, so the key is written unencrypted and loads without a passphrase.
    made.KeyPem = ToPem(
        [&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return made;
}

std::filesystem::path TestCertificate::WriteCertificate(const std::filesystem::path& folder) const
{
    const auto path = folder / "trusted.pem";
    // The temporary stream closes at the end of this statement, before the path is returned. The
    // folder has to exist already.
    std::ofstream(path, std::ios::binary) << CertificatePem;
    return path;
}

std::shared_ptr<void> TestCertificate::ServerContext() const
{
    // The pointer's type is erased, so the deleter has to cast it back to free it as an SSL_CTX.
    std::shared_ptr<void> context(SSL_CTX_new(TLS_server_method()),
                                  [](void* made) { SSL_CTX_free(static_cast<SSL_CTX*>(made)); });
    Require(context != nullptr, "server context");
    const std::unique_ptr<BIO, BioFree> certificateText(
        BIO_new_mem_buf(CertificatePem.data(), static_cast<int>(CertificatePem.size())));
    const std::unique_ptr<BIO, BioFree> keyText(BIO_new_mem_buf(KeyPem.data(), static_cast<int>(KeyPem.size())));
    const std::unique_ptr<X509, CertificateFree> certificate(
        PEM_read_bio_X509(certificateText.get(), nullptr, nullptr, nullptr));
    const std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
    auto* ssl = static_cast<SSL_CTX*>(context.get());
    // The context takes its own references to the certificate and the key, so the local ones may
    // go on return.
    Require(certificate && key && SSL_CTX_use_certificate(ssl, certificate.get()) == 1
                && SSL_CTX_use_PrivateKey(ssl, key.get()) == 1,
            "the certificate does not load");
    return context;
}

} // namespace testing_support
