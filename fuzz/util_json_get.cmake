inkmoor_fuzzer(util_json_get LIBS util)
