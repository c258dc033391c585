if(TARGET raster)
  inkmoor_fuzzer(raster_text_data LIBS raster)
endif()
