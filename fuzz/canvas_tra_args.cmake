inkmoor_fuzzer(canvas_tra_args LIBS canvas)
