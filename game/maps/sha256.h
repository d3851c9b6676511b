/*
 * sha256.h - the SHA-256 digest, which names a map by its content: two
 * machines holding the same bytes get the same 32 bytes, and a transfer
 * is checked against the digest the host announced before anything of it
 * is stored or loaded.
 */
#ifndef RB_SHA256_H
#define RB_SHA256_H

#include <stddef.h>
#include <stdint.h>

#define SHA256_SIZE 32

struct Sha256 {
    uint32_t h[8];
    uint64_t length; /* bytes taken so far */
    uint8_t block[64];
    uint32_t used; /* bytes waiting in block */
};

void sha256_init(Sha256 *s);
/* Takes n more bytes. */
void sha256_update(Sha256 *s, const void *data, size_t n);
/* The digest of everything taken; s must be initialised again before reuse. */
void sha256_final(Sha256 *s, uint8_t out[SHA256_SIZE]);
/* The digest of one buffer. */
void sha256(const void *data, size_t n, uint8_t out[SHA256_SIZE]);
/* Lower-case hexadecimal of the first n bytes of a digest (out holds 2n + 1). */
void sha256_hex(const uint8_t digest[SHA256_SIZE], int32_t n, char *out);

#endif
