if(TARGET raster)
  inkmoor_fuzzer(raster_tile_file LIBS raster)
endif()
