inkmoor_bench(toolsettings_preview LIBS toolsettings brushes raster gpu)
