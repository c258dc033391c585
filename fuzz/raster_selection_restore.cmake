if(TARGET raster)
  inkmoor_fuzzer(raster_selection_restore LIBS raster tra)
endif()
