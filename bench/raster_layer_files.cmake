if(TARGET raster)
  inkmoor_bench(raster_layer_files LIBS raster)
endif()
