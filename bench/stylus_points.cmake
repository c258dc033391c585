inkmoor_bench(stylus_points LIBS app)
