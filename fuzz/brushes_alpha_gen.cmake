inkmoor_fuzzer(brushes_alpha_gen LIBS brushes)
