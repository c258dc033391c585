if(TARGET raster)
  inkmoor_fuzzer(raster_layer_load LIBS raster)
endif()
