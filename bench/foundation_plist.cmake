# libplist is the reference the property-list reader and writer are timed against.
pkg_check_modules(BENCH_LIBPLIST REQUIRED IMPORTED_TARGET libplist-2.0)
inkmoor_bench(foundation_plist LIBS platform_foundation PkgConfig::BENCH_LIBPLIST)
