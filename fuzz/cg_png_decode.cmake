inkmoor_fuzzer(cg_png_decode LIBS platform_cg)
