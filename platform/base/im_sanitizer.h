#pragma once
// IM_ADDRESS_SANITIZER is 1 in a build instrumented by AddressSanitizer, 0
// otherwise. GCC and clang announce it differently: GCC defines
// __SANITIZE_ADDRESS__, clang 14 answers __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define IM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IM_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef IM_ADDRESS_SANITIZER
#define IM_ADDRESS_SANITIZER 0
#endif
