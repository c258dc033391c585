inkmoor_fuzzer(cg_jpeg_decode LIBS platform_cg)
