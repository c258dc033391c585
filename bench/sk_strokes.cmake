inkmoor_bench(sk_strokes LIBS sk brushes toolsettings raster gpu)
pkg_check_modules(BENCH_STROKES_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_sk_strokes PRIVATE PkgConfig::BENCH_STROKES_PIXMAN)
