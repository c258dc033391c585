if(TARGET raster)
  inkmoor_bench(raster_recomposite LIBS raster gpu)
endif()
