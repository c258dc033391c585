inkmoor_fuzzer(tra_args LIBS tra)
