inkmoor_fuzzer(util_gzip LIBS util)
