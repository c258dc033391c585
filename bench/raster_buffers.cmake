inkmoor_bench(raster_buffers LIBS raster)
