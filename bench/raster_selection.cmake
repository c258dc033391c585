if(TARGET raster)
  inkmoor_bench(raster_selection LIBS raster)
endif()
