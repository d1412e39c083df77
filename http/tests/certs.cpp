#include "http/tests/certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace wemb_http::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key new_key() {
    EVP_PKEY *k = EVP_EC_gen("P-256");
    if (!k)
        throw std::runtime_error("no key");
    return Key(k, EVP_PKEY_free);
}

std::string pem_key(EVP_PKEY *k) {
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    char *data;
    long n = BIO_get_mem_data(b, &data);
    std::string s(data, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

std::string pem_cert(X509 *c) {
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, c);
    char *data;
    long n = BIO_get_mem_data(b, &data);
    std::string s(data, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

Key read_key(const std::string &pem) {
    BIO *b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY *k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    return Key(k, EVP_PKEY_free);
}

Cert read_cert(const std::string &pem) {
    BIO *b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509 *c = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    return Cert(c, X509_free);
}

void add_ext(X509 *cert, X509 *issuer, int nid, const std::string &value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        throw std::runtime_error("bad extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert new_cert(EVP_PKEY *key, const std::string &cn, long serial, long from_s = -3600, long until_s = 86400) {
    Cert c(X509_new(), X509_free);
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), from_s);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), until_s);
    X509_set_pubkey(c.get(), key);
    X509_NAME *name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn.c_str()),
                               -1, -1, 0);
    return c;
}

} // namespace

KeyPair make_ca(const std::string &cn) {
    Key key = new_key();
    static long serial = 1;
    Cert c = new_cert(key.get(), cn, serial++);
    X509_set_issuer_name(c.get(), X509_get_subject_name(c.get()));
    add_ext(c.get(), c.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_ext(c.get(), c.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(c.get(), c.get(), NID_subject_key_identifier, "hash");
    X509_sign(c.get(), key.get(), EVP_sha256());
    return {pem_cert(c.get()), pem_key(key.get())};
}

KeyPair make_server_cert(const KeyPair &ca, const std::vector<std::string> &dns,
                         const std::vector<std::string> &ips, long from_s, long until_s) {
    Key ca_key = read_key(ca.key_pem);
    Cert ca_cert = read_cert(ca.cert_pem);
    Key key = new_key();
    static long serial = 1000;
    Cert c = new_cert(key.get(), dns.empty() ? "server" : dns.front(), serial++, from_s, until_s);
    X509_set_issuer_name(c.get(), X509_get_subject_name(ca_cert.get()));
    std::string san;
    auto add = [&](const char *kind, const std::string &value) {
        if (!san.empty())
            san += ',';
        san.append(kind).append(value);
    };
    for (auto &d : dns)
        add("DNS:", d);
    for (auto &i : ips)
        add("IP:", i);
    add_ext(c.get(), ca_cert.get(), NID_subject_alt_name, san);
    add_ext(c.get(), ca_cert.get(), NID_basic_constraints, "CA:FALSE");
    add_ext(c.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
    add_ext(c.get(), ca_cert.get(), NID_authority_key_identifier, "keyid");
    X509_sign(c.get(), ca_key.get(), EVP_sha256());
    return {pem_cert(c.get()), pem_key(key.get())};
}

std::string write_temp(const std::string &name, const std::string &text) {
    // One folder a process, gone when the process exits (never freed, so the exit can still reach it).
    static const std::filesystem::path *dir = [] {
        auto *made = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("wemb-certs-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*dir, ignored);
        });
        return made;
    }();
    auto path = *dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace wemb_http::testing
