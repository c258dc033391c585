inkmoor_bench(brushes_fill LIBS brushes)
