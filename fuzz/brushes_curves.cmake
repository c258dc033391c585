inkmoor_fuzzer(brushes_curves LIBS brushes)
