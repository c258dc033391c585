inkmoor_bench(sk_strokes LIBS sk brushes toolsettings raster gpu)
