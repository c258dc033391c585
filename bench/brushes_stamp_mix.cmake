inkmoor_bench(brushes_stamp_mix LIBS brushes toolsettings raster gpu)
