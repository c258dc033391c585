inkmoor_bench(brushes_stamp LIBS brushes toolsettings raster gpu)
