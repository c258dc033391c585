#pragma once
// MD5 digests in the shape of the platform's crypto calls (over OpenSSL).
//
//   unsigned char digest[CC_MD5_DIGEST_LENGTH];
//   CC_MD5(bytes.data(), static_cast<CC_LONG>(bytes.size()), digest);
//   // or incrementally:
//   CC_MD5_CTX ctx; CC_MD5_Init(&ctx); CC_MD5_Update(&ctx, a, na); CC_MD5_Update(&ctx, b, nb); CC_MD5_Final(digest, &ctx);
//   std::string key = ns_md5_hex_upper(bytes.data(), bytes.size());   // 32 upper-case digits
#include <cstddef>
#include <cstdint>
#include <string>

using CC_LONG = uint32_t;
inline constexpr size_t CC_MD5_DIGEST_LENGTH = 16;

struct CC_MD5_CTX {
  void* evp = nullptr;  // the OpenSSL digest context
};

unsigned char* CC_MD5(const void* data, CC_LONG length, unsigned char* md);
int CC_MD5_Init(CC_MD5_CTX* ctx);
int CC_MD5_Update(CC_MD5_CTX* ctx, const void* data, CC_LONG length);
// Writes the digest and releases the context.
int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* ctx);

std::string ns_md5_hex_upper(const void* data, size_t length);
