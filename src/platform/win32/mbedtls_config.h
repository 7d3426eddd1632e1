#pragma once

// Mbed TLS as NTS's key exchange needs it, and no more: a TLS 1.3 client with ALPN and the
// keying-material exporter (RFC 8446 section 7.5), the key shares that servers offer (x25519,
// P-256, P-384), and X.509 chains of RSA, RSA-PSS and ECDSA up to the system's roots, some of
// which are still signed with SHA-1 (a root that does not parse is not trusted). No TLS 1.2, no
// server, no file system: the roots come from the Windows store, as DER. AES and CMAC serve
// AES-SIV too. Where a choice trades speed for size, size wins: one handshake per run.

// The C library beneath it (Windows needs its snprintf mended), and certificates' dates.
#define MBEDTLS_PLATFORM_C
#define MBEDTLS_HAVE_TIME
#define MBEDTLS_HAVE_TIME_DATE

// TLS 1.3 client.
#define MBEDTLS_SSL_TLS_C
#define MBEDTLS_SSL_CLI_C
#define MBEDTLS_SSL_PROTO_TLS1_3
#define MBEDTLS_SSL_TLS1_3_KEY_EXCHANGE_MODE_EPHEMERAL_ENABLED
#define MBEDTLS_SSL_ALPN
#define MBEDTLS_SSL_SERVER_NAME_INDICATION
#define MBEDTLS_SSL_KEYING_MATERIAL_EXPORT
// The server's certificate stays with the session (TLS 1.3's handshake needs it).
#define MBEDTLS_SSL_KEEP_PEER_CERTIFICATE
// A server's records may be as long as TLS allows; ours are the handshake's and a request of
// 16 bytes.
#define MBEDTLS_SSL_IN_CONTENT_LEN 16384
#define MBEDTLS_SSL_OUT_CONTENT_LEN 2048

// TLS 1.3's key schedule, key shares and records go through PSA; certificates through the
// classic interface, which leaves out PSA's copies of the same paths.
#define MBEDTLS_PSA_CRYPTO_C
#define MBEDTLS_HKDF_C
// Randomness from the system's generator alone (BCryptGenRandom, loaded when NTS starts): no
// source of Mbed TLS's own, which would tie the program to bcrypt.dll at every start.
#define MBEDTLS_ENTROPY_C
#define MBEDTLS_NO_PLATFORM_ENTROPY
#define MBEDTLS_ENTROPY_HARDWARE_ALT
#define MBEDTLS_CTR_DRBG_C

// Ciphers and hashes. AES-128-GCM is the one cipher suite every TLS 1.3 server has (RFC 8446
// section 9.1); AES-256-GCM comes with it. AES only encrypts here (GCM, CMAC, the DRBG), from
// tables in the program's constant data.
#define MBEDTLS_AES_C
#define MBEDTLS_BLOCK_CIPHER_NO_DECRYPT
#define MBEDTLS_AES_ROM_TABLES
#define MBEDTLS_AES_FEWER_TABLES
#define MBEDTLS_GCM_C
#define MBEDTLS_CIPHER_C
#define MBEDTLS_CMAC_C
#define MBEDTLS_MD_C
#define MBEDTLS_SHA1_C
#define MBEDTLS_SHA256_C
#define MBEDTLS_SHA256_SMALLER
#define MBEDTLS_SHA384_C
#define MBEDTLS_SHA512_C
#define MBEDTLS_SHA512_SMALLER

// Key shares and signatures, without the tables that speed up many operations on one curve.
#define MBEDTLS_BIGNUM_C
#define MBEDTLS_ECP_C
#define MBEDTLS_ECP_FIXED_POINT_OPTIM 0
#define MBEDTLS_ECP_DP_SECP256R1_ENABLED
#define MBEDTLS_ECP_DP_SECP384R1_ENABLED
#define MBEDTLS_ECP_DP_CURVE25519_ENABLED
#define MBEDTLS_ECDH_C
#define MBEDTLS_ECDSA_C
#define MBEDTLS_RSA_C
#define MBEDTLS_PKCS1_V15
#define MBEDTLS_PKCS1_V21

// Certificates, in DER, without the texts that describe them.
#define MBEDTLS_ASN1_PARSE_C
#define MBEDTLS_OID_C
#define MBEDTLS_PK_C
#define MBEDTLS_PK_PARSE_C
#define MBEDTLS_X509_USE_C
#define MBEDTLS_X509_CRT_PARSE_C
#define MBEDTLS_X509_RSASSA_PSS_SUPPORT
#define MBEDTLS_X509_REMOVE_INFO
// Addresses in certificates read by the library's own parser, not by Windows Sockets', which would
// make the program import WS2_32.DLL at its start (it loads the library only to connect).
#define MBEDTLS_TEST_SW_INET_PTON
