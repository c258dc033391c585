inkmoor_bench(brushes_bristles LIBS brushes toolsettings raster gpu)
