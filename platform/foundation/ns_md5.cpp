#include "platform/foundation/ns_md5.h"

#include <openssl/evp.h>

#include <cstdio>

#include "platform/base/im_assert.h"

namespace {

// Fetched once for the process: looking the digest up again for every
// init (as EVP_md5() does) costs more than hashing a short record.
const EVP_MD* md5() {
  static EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return fetched ? fetched : EVP_md5();
}

}  // namespace

int CC_MD5_Init(CC_MD5_CTX* ctx) {
  EVP_MD_CTX* evp = EVP_MD_CTX_new();
  IM_ASSERT(evp && EVP_DigestInit_ex(evp, md5(), nullptr) == 1);
  ctx->evp = evp;
  return 1;
}

int CC_MD5_Update(CC_MD5_CTX* ctx, const void* data, CC_LONG length) {
  IM_ASSERT(ctx->evp);
  return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx->evp), data, length);
}

int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* ctx) {
  IM_ASSERT(ctx->evp);
  unsigned int n = 0;
  int ok = EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx->evp), md, &n);
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx->evp));
  ctx->evp = nullptr;
  return ok;
}

unsigned char* CC_MD5(const void* data, CC_LONG length, unsigned char* md) {
  CC_MD5_CTX ctx;
  CC_MD5_Init(&ctx);
  CC_MD5_Update(&ctx, data, length);
  CC_MD5_Final(md, &ctx);
  return md;
}

std::string ns_md5_hex_upper(const void* data, size_t length) {
  CC_MD5_CTX ctx;
  CC_MD5_Init(&ctx);
  const auto* p = static_cast<const unsigned char*>(data);
  while (length > 0) {  // in pieces, so lengths above 4 GiB work too
    CC_LONG n = static_cast<CC_LONG>(length > 0x40000000 ? 0x40000000 : length);
    CC_MD5_Update(&ctx, p, n);
    p += n;
    length -= n;
  }
  unsigned char md[CC_MD5_DIGEST_LENGTH];
  CC_MD5_Final(md, &ctx);
  std::string out;
  char buf[3];
  for (unsigned char b : md) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}
