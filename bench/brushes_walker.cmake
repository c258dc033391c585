inkmoor_bench(brushes_walker LIBS brushes)
