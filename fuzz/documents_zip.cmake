inkmoor_fuzzer(documents_zip LIBS documents)
