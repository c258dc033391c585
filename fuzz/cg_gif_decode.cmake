inkmoor_fuzzer(cg_gif_decode LIBS platform_cg)
