inkmoor_fuzzer(canvas_tra_store LIBS canvas)
