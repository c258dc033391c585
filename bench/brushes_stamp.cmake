inkmoor_bench(brushes_stamp LIBS brushes toolsettings raster gpu)
# libmypaint draws the same dabs for comparison; only this benchmark links it.
pkg_check_modules(LIBMYPAINT REQUIRED IMPORTED_TARGET libmypaint)
target_link_libraries(bench_brushes_stamp PRIVATE PkgConfig::LIBMYPAINT)
