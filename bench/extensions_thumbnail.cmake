inkmoor_bench(extensions_thumbnail LIBS documents platform_uikit)
add_dependencies(bench_extensions_thumbnail inkmoor-thumbnail)
target_compile_definitions(bench_extensions_thumbnail PRIVATE
    INKMOOR_THUMBNAIL_PROGRAM="$<TARGET_FILE:inkmoor-thumbnail>")
