inkmoor_bench(brushes_ink LIBS brushes toolsettings raster gpu)
